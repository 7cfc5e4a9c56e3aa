/*
 * Forwards text drawing to a backend that the display module creates at the first non-empty text.
 * One failed attempt sets unavailable_, after which each render() returns null without trying
 * again. endFrame() passes the frame boundary on so the backend can drop unused pictures.
 */
#include "engine/render/TextRasterizer.h"

#include "engine/render/DisplayModule.h"
#include "platform/Log.h"

namespace preflight {

TextRasterizer::TextRasterizer(FileSystem& fs, std::string defaultFontPath)
    : fs_(fs), defaultPath_(std::move(defaultFontPath)) {}

TextRasterizer::~TextRasterizer() = default;

const Image* TextRasterizer::render(const std::string& fontName, int pixelSize, const std::string& text,
                                    double alignX) {
  if (text.empty()) return nullptr;
  // Both flags are needed: backend_ says the work is done, unavailable_ that it failed and was
  // logged.
  if (!backend_ && !unavailable_) {
    std::string error;
    if (const DisplayModule* module = displayModule(error)) backend_ = module->createText(fs_, defaultPath_);
    if (!backend_) {
      unavailable_ = true;
      log::print("text: no text can be drawn: " + error);
    }
  }
  return backend_ ? backend_->render(fontName, pixelSize, text, alignX) : nullptr;
}

void TextRasterizer::endFrame() {
  if (backend_) backend_->endFrame();
}

}  // namespace preflight
