// The entry of the display module (see DisplayModule.h); linked only into it.
#include "engine/render/DisplayModule.h"
#include "engine/render/TtfTextRasterizer.h"

namespace preflight {
namespace {

std::unique_ptr<TextBackend> createText(FileSystem& fs, const std::string& defaultFontPath) {
  return std::make_unique<TtfTextRasterizer>(fs, defaultFontPath);
}

DisplayWindow openWindow(FileSystem& fs, Clock& clock, Size framePixels, std::string& error,
                         SdlWindowRenderer::Options options) {
  DisplayWindow out;
  auto window = SdlWindowRenderer::open(fs, clock, framePixels, error, std::move(options));
  if (!window) return out;
  out.picture = &window->software();
  out.framePixels = window->pixelSize();
  out.renderer = std::move(window);
  return out;
}

}  // namespace
}  // namespace preflight

extern "C" __attribute__((visibility("default"))) const preflight::DisplayModule* preflight_display_module() {
  static const preflight::DisplayModule module{&preflight::createText, &preflight::openWindow};
  return &module;
}
