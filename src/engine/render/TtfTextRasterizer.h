#pragma once
// Text to pixels with SDL2_ttf: the display module's TextBackend (see
// DisplayModule.h), behind TextRasterizer. Engine thread only.
//
// Fonts. An empty font name, or one that the file search order does not turn
// into a readable TrueType file, selects the default font (DejaVu Sans unless
// the options name another file). A name is tried as given, then with ".ttf"
// added. Font files are read through the FileSystem and kept in memory, so a
// font shipped in the package or downloaded works like any other resource.
// A font that cannot be used is logged once and never retried.
//
// Pictures. A text (UTF-8, lines split at "\n") becomes one RGBA picture: white
// glyphs whose alpha is their coverage, lines one line-skip apart and aligned
// inside the block by `alignX` (0 left, 0.5 centred, 1 right), so the caller
// tints it. Pictures are cached; the ones not asked for since the previous
// endFrame() are dropped there, so a text that changes leaves nothing behind.
#include <map>
#include <memory>
#include <string>

#include "engine/render/DisplayModule.h"

struct _TTF_Font;

namespace preflight {

class TtfTextRasterizer : public TextBackend {
 public:
  TtfTextRasterizer(FileSystem& fs, std::string defaultFontPath);
  ~TtfTextRasterizer() override;
  TtfTextRasterizer(const TtfTextRasterizer&) = delete;
  TtfTextRasterizer& operator=(const TtfTextRasterizer&) = delete;

  // The picture of `text` at `pixelSize` pixels to the em (clamped to 1..512);
  // null for an empty text or when no font can be used. Valid until endFrame().
  const Image* render(const std::string& fontName, int pixelSize, const std::string& text,
                      double alignX) override;
  void endFrame() override;

 private:
  struct FontFile;
  struct Picture {
    Image image;
    bool used = true;
  };
  _TTF_Font* font(const std::string& fontName, int pixelSize);
  std::shared_ptr<FontFile> fontFile(const std::string& fontName);
  std::shared_ptr<FontFile> load(const std::string& key, std::string bytes);

  FileSystem& fs_;
  std::string defaultPath_;
  bool ready_ = false;
  std::map<std::string, std::shared_ptr<FontFile>> files_;  // by font name; null when unusable
  std::map<std::string, Picture> pictures_;
};

}  // namespace preflight
