#pragma once
// The display module: the SDL2 window (SdlWindowRenderer) and the SDL2_ttf
// text rasteriser (TtfTextRasterizer), built as the shared module
// "preflight-display.so" so that only runs that draw (a window, a screenshot)
// map SDL. Its one entry, preflight_display_module(), hands out this table;
// displayModule() loads it on first use. Engine thread only.
//
// Code outside the module reaches the window only through this table and the
// Renderer interface: the program itself does not link the module's sources,
// so it must not name SdlWindowRenderer's members (nor its type, which the
// sanitizers' type checks would then need).
#include <memory>
#include <string>

#include "engine/Image.h"
#include "engine/render/SdlWindowRenderer.h"
#include "platform/Geometry.h"

namespace preflight {

class Clock;
class FileSystem;

inline constexpr const char* kDisplayModuleFile = "preflight-display.so";
inline constexpr const char* kDisplayModuleEntry = "preflight_display_module";

// Text to RGBA pictures, as TextRasterizer describes.
class TextBackend {
 public:
  virtual ~TextBackend() = default;
  virtual const Image* render(const std::string& fontName, int pixelSize, const std::string& text,
                              double alignX) = 0;
  virtual void endFrame() = 0;
};

// An open window: the renderer for the engine, and the picture behind it.
struct DisplayWindow {
  std::unique_ptr<Renderer> renderer;
  SoftwareRenderer* picture = nullptr;
  // The frame to draw: the window's size in the display's pixels, more than
  // the points asked for on a high-density display.
  Size framePixels;
};

struct DisplayModule {
  std::unique_ptr<TextBackend> (*createText)(FileSystem& fs, const std::string& defaultFontPath);
  // As SdlWindowRenderer::open; no renderer with the reason in `error`.
  DisplayWindow (*openWindow)(FileSystem& fs, Clock& clock, Size framePixels, std::string& error,
                              SdlWindowRenderer::Options options);
};

using DisplayModuleEntry = const DisplayModule* (*)();

// The module, loaded the first time; null with the reason in `error` (and on
// every later call, without trying again).
const DisplayModule* displayModule(std::string& error);

}  // namespace preflight
