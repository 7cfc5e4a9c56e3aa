#pragma once
// A desktop window that shows the software renderer's frames, and the input
// that arrives in it. Engine thread only (SDL's video calls must stay on the
// thread that opened the window).
//
// The window has the director's frame size in pixels (the screen
// configuration makes it landscape) and follows it when the frame size
// changes. Each drawn frame is copied to the window's surface, so no GPU is
// needed; SDL_VIDEODRIVER=dummy or offscreen (or Options::videoDriver) runs it
// without a display, as tests do.
//
// Input, delivered from pollInput on the engine thread, in design units:
//   left mouse button  down Began, moves while held Moved, up Ended
//   touch fingers      down Began, motion Moved, up Ended, one point each,
//                      with a touch id per finger held (the mouse is id 0);
//                      the mouse events SDL makes up from touches are ignored
//   keys               Enter (and keypad Enter), Escape and the digits (main
//                      row and keypad) as KeyPress through dispatchKey; key
//                      repeats are not passed on
//   closing the window (or SIGINT/SIGTERM, which SDL turns into a quit
//   request) ends the director, which ends the main loop.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/render/SoftwareRenderer.h"

struct SDL_Window;

namespace preflight {

class SdlWindowRenderer : public Renderer {
 public:
  struct Options {
    std::string title = "Preflight";
    std::string videoDriver;  // "" for SDL's choice (SDL_VIDEODRIVER, else the display's)
    RenderOptions render;
  };

  // Null with the reason in `error` when SDL's video cannot start (no display)
  // or the window cannot be made. fs and clock must outlive the renderer.
  static std::unique_ptr<SdlWindowRenderer> open(FileSystem& fs, Clock& clock, Size framePixels,
                                                 std::string& error, Options options);
  ~SdlWindowRenderer() override;
  SdlWindowRenderer(const SdlWindowRenderer&) = delete;
  SdlWindowRenderer& operator=(const SdlWindowRenderer&) = delete;

  void pollInput(Engine& engine) override;
  void drawFrame(Director& director) override;

  // The picture behind the window: captures and writePng work as offscreen.
  SoftwareRenderer& software() { return software_; }
  // The window's size in pixels, and what it shows at a pixel after the last
  // frame (nullopt outside it or when the surface cannot be read).
  Size windowSize() const;
  std::optional<Color4B> windowPixel(int x, int y) const;
  std::uint32_t windowId() const;

 private:
  SdlWindowRenderer(FileSystem& fs, Clock& clock, RenderOptions options, SDL_Window* window);
  void present();
  // A window point (SDL's coordinates) in design units.
  Vec2 toDesign(const Director& director, double x, double y) const;
  int touchId(std::int64_t finger, bool release);

  SoftwareRenderer software_;
  SDL_Window* window_;
  bool mouseDown_ = false;
  std::map<std::int64_t, int> fingers_;  // finger held -> touch id
  bool warnedSurface_ = false;
};

}  // namespace preflight
