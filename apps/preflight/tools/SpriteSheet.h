#pragma once
// Sprite sheets for the engine: a property list (format 2) naming each frame's
// rectangle, and its texture as an uncompressed RGBA8888 PVR v3 file wrapped in
// a CCZ container (zlib).
#include <string>
#include <vector>

#include "Canvas.h"

namespace preflight::examples {

struct SheetFrame {
  std::string name;
  int x, y, w, h;
};

// The PVR v3 file of the canvas (header, no metadata, pixels top row first).
std::string pvr3Rgba8888(const Canvas& texture);
// "CCZ!", compression 0 (zlib), version 2, reserved, the length, then the stream.
std::string cczWrap(const std::string& content);
std::string sheetPlist(const std::vector<SheetFrame>& frames, const std::string& textureName, int w, int h);

}  // namespace preflight::examples
