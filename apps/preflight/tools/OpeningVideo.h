#pragma once
// The sample game's opening video: a title card drawn from code, frame by
// frame. The sun sinks behind the hills while the sky turns from dusk to
// night and the game's name fades in.
#include <filesystem>

#include "Canvas.h"

namespace preflight::examples {

struct OpeningVideoFormat {
  int width = 480;
  int height = 270;
  int fps = 25;
  int frames = 63;  // 2.52 s
};

// Frame `index` of `format.frames`.
Canvas openingFrame(int index, const OpeningVideoFormat& format = {});
// The whole movie as MPEG-4 in an .mp4 file.
void writeOpeningVideo(const std::filesystem::path& path, const OpeningVideoFormat& format = {});

}  // namespace preflight::examples
