#pragma once
// The sample game's loading artwork, drawn from code.
#include <string>

#include "Canvas.h"

namespace preflight::examples {

Canvas background();                                  // dldt.jpg, 1136x640
Canvas logo(const std::string& ribbon);               // logo.png; a ribbon text marks a new release
Canvas badge();                                       // yjad.png
Canvas barFrame();                                    // jdt-1.png
Canvas barOverlay();                                  // jdt-2.png, 166x61, nine-slice centre (58, 20, 50, 10)
Canvas barFill();                                     // jdt-5.png, 88x19, nine-slice centre (1, 0, 86, 19)
Canvas bottomBand();                                  // dldtbg.png
Canvas spinnerFrame(int index, int count, int size);  // one frame of the busy animation

}  // namespace preflight::examples
