#pragma once
// Encoding an RGBA picture as PNG with libpng, and writing it as a file. Any
// thread.
//
// The file is written whole: to a temporary name beside it, then renamed into
// place, so a reader (or a crash) never sees half a picture under the real
// name, and an existing file is only replaced by a complete new one.
#include <cstdint>
#include <string>

namespace preflight {

// `rgba` holds width * height * 4 bytes, rows top first, straight alpha.
// False with a one-line reason in `error` when the picture is empty or libpng
// refuses it; `png` is then left as it was.
bool encodePng(int width, int height, const std::uint8_t* rgba, std::string& png, std::string& error);

// As encodePng, then the bytes go to `path`. False with a one-line reason in
// `error` when the picture cannot be encoded or the file cannot be written;
// nothing is left behind then.
bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba,
                  std::string& error);

}  // namespace preflight
