/*
 * Renders text with SDL_ttf and caches the result at two levels: font files by name, each with its
 * opened sizes, and finished pictures by font, size, alignment and text. render() looks for a
 * picture first; on a miss it gets the font, renders each line separately, and copies the lines
 * into one block. endFrame() ages only the pictures, while fonts stay until the destructor.
 */
#include "engine/render/TtfTextRasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Log.h"

namespace preflight {

// One font file in memory and the sizes opened from it. SDL_ttf reads glyphs
// from the bytes lazily, so they live as long as any size is open.
struct TtfTextRasterizer::FontFile {
  std::string bytes;
  // By pixel size. The destructor body closes these before the members are destroyed, so bytes
  // outlives every open font.
  std::map<int, TTF_Font*> sizes;
  ~FontFile() {
    for (auto& [size, f] : sizes) TTF_CloseFont(f);
  }
  TTF_Font* open(int size) {
    // SDL reads straight from bytes without copying, so the string must not change once a size is
    // open.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 hands rw to SDL_ttf, which closes it with the font, or at once when opening fails.
    return rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
  }
};

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  // Starts with one line, so the result is never empty and a trailing break counts: "a\n" gives
  // "a" and "".
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A rendered line as RGBA bytes, or an empty image for an empty line.
Image lineImage(TTF_Font* font, const std::string& line) {
  Image out;
  if (line.empty()) return out;
  // An image left empty by a failure has width 0: the line stays blank in the block but still
  // takes up its height.
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
  if (!glyphs) return out;
  // RGBA32 means the byte order R, G, B, A on any processor, which is the layout Image uses.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(glyphs);
  if (!rgba) return out;
  if (rgba->w <= kMaxImageSide && rgba->h <= kMaxImageSide) {
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // Copied row by row because a surface's pitch may be larger than width * 4.
    for (int y = 0; y < out.height; ++y)
      std::memcpy(&out.rgba[static_cast<std::size_t>(y) * out.width * 4],
                  static_cast<const char*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                  static_cast<std::size_t>(out.width) * 4);
  }
  SDL_FreeSurface(rgba);
  return out;
}

}  // namespace

TtfTextRasterizer::TtfTextRasterizer(FileSystem& fs, std::string defaultFontPath)
    : fs_(fs), defaultPath_(std::move(defaultFontPath)) {
  ready_ = TTF_Init() == 0;
  if (!ready_) log::print(std::string("text: SDL_ttf unavailable: ") + TTF_GetError());
}

TtfTextRasterizer::~TtfTextRasterizer() {
  // Fonts close before the library does.
  files_.clear();
  // SDL_ttf counts its initialisations, so only a successful TTF_Init() is paired with a quit.
  if (ready_) TTF_Quit();
}

std::shared_ptr<TtfTextRasterizer::FontFile> TtfTextRasterizer::load(const std::string& key,
                                                                     std::string bytes) {
  auto file = std::make_shared<FontFile>();
  file->bytes = std::move(bytes);
  // Opening one size tests whether the bytes are a font at all; the opened size is kept for later
  // use.
  TTF_Font* probe = file->open(16);
  if (!probe) {
    log::print("text: \"" + key + "\" is not a usable font: " + TTF_GetError());
    return nullptr;
  }
  file->sizes[16] = probe;
  return file;
}

std::shared_ptr<TtfTextRasterizer::FontFile> TtfTextRasterizer::fontFile(const std::string& fontName) {
  // A stored null is returned too, which is what stops a bad font from being read and logged
  // again.
  if (auto it = files_.find(fontName); it != files_.end()) return it->second;
  std::shared_ptr<FontFile> file;
  if (fontName.empty()) {
    std::ifstream in(defaultPath_, std::ios::binary);
    if (in)
      file = load(defaultPath_, std::string(std::istreambuf_iterator<char>(in), {}));
    else
      log::print("text: default font \"" + defaultPath_ + "\" cannot be read");
  } else {
    std::vector<std::string> names{fontName};
    if (!endsWith(fontName, ".ttf")) names.push_back(fontName + ".ttf");
    for (const auto& name : names) {
      std::string full = fs_.fullPathFor(name);
      if (full.empty()) continue;
      if (auto bytes = fs_.readFile(full)) file = load(full, std::move(*bytes));
      if (file) break;
    }
    // The recursion is one level deep, since the empty name takes the other branch. The named font
    // then shares the default's FontFile and its open sizes.
    if (!file) file = fontFile("");
  }
  files_[fontName] = file;
  return file;
}

TTF_Font* TtfTextRasterizer::font(const std::string& fontName, int pixelSize) {
  auto file = fontFile(fontName);
  if (!file) return nullptr;
  if (auto it = file->sizes.find(pixelSize); it != file->sizes.end()) return it->second;
  TTF_Font* f = file->open(pixelSize);
  if (f) file->sizes[pixelSize] = f;
  return f;
}

const Image* TtfTextRasterizer::render(const std::string& fontName, int pixelSize, const std::string& text,
                                       double alignX) {
  if (!ready_ || text.empty()) return nullptr;
  pixelSize = std::clamp(pixelSize, 1, 512);
  alignX = std::clamp(alignX, 0.0, 1.0);
  // The unit separator keeps the parts apart, so that a font name ending in digits cannot run into
  // the size.
  std::string key =
      fontName + '\x1f' + std::to_string(pixelSize) + '\x1f' + std::to_string(alignX) + '\x1f' + text;
  if (auto it = pictures_.find(key); it != pictures_.end()) {
    it->second.used = true;
    return &it->second.image;
  }
  TTF_Font* f = font(fontName, pixelSize);
  if (!f) return nullptr;

  std::vector<Image> lines;
  int width = 0;
  for (const auto& line : splitLines(text)) {
    lines.push_back(lineImage(f, line));
    width = std::max(width, lines.back().width);
  }
  const int skip = TTF_FontLineSkip(f);
  // The last line takes the font's full height instead of a line skip: three lines with skip 20
  // and height 18 make 2 * 20 + 18 = 58.
  const int height = static_cast<int>(lines.size() - 1) * skip + TTF_FontHeight(f);
  // Width needs no upper check, as lineImage() leaves a line that is too wide empty. A text made
  // only of line breaks has width 0 and gives null.
  if (width <= 0 || height <= 0 || height > kMaxImageSide) return nullptr;

  // A std::map does not move its elements, so pictures handed out earlier in the frame stay valid
  // when this one is added.
  Picture& pic = pictures_[key];
  pic.image.width = width;
  pic.image.height = height;
  pic.image.rgba.assign(static_cast<std::size_t>(width) * height * 4, '\0');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Image& line = lines[i];
    int x0 = static_cast<int>((width - line.width) * alignX + 0.5);
    int y0 = static_cast<int>(i) * skip;
    // Rows below the block are cut, for a line image taller than the room left under its top.
    for (int y = 0; y < line.height && y0 + y < height; ++y)
      std::memcpy(&pic.image.rgba[(static_cast<std::size_t>(y0 + y) * width + x0) * 4],
                  &line.rgba[static_cast<std::size_t>(y) * line.width * 4],
                  static_cast<std::size_t>(line.width) * 4);
  }
  return &pic.image;
}

void TtfTextRasterizer::endFrame() {
  // Erase first, then clear the marks. A new picture starts as used, so it survives its first
  // endFrame() and goes at the second unless asked for again.
  std::erase_if(pictures_, [](const auto& kv) { return !kv.second.used; });
  for (auto& [key, pic] : pictures_) pic.used = false;
}

}  // namespace preflight
