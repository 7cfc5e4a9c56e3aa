#pragma once
// Text to pixels for the software renderer. Engine thread only.
//
// The glyphs come from SDL2_ttf in the display module (DisplayModule.h),
// which is loaded at the first text to draw, so runs that draw no text never
// map it; when it cannot be loaded the reason is logged once and no text is
// drawn. The pictures (see TtfTextRasterizer for fonts and layout): a text
// (UTF-8, lines split at "\n") becomes one RGBA picture of white glyphs whose
// alpha is their coverage, aligned inside its block by `alignX` (0 left, 0.5
// centred, 1 right), for the caller to tint; pictures not asked for since the
// previous endFrame() are dropped there.
#include <memory>
#include <string>

#include "engine/Image.h"

namespace preflight {

class FileSystem;
class TextBackend;

constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextRasterizer {
 public:
  TextRasterizer(FileSystem& fs, std::string defaultFontPath);
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // The picture of `text` at `pixelSize` pixels to the em (clamped to 1..512);
  // null for an empty text or when no font can be used. Valid until endFrame().
  const Image* render(const std::string& fontName, int pixelSize, const std::string& text, double alignX);
  void endFrame();

 private:
  FileSystem& fs_;
  std::string defaultPath_;
  std::unique_ptr<TextBackend> backend_;
  bool unavailable_ = false;
};

}  // namespace preflight
