#pragma once
// A desktop window that shows the software renderer's frames, and the input
// that arrives in it. Engine thread only (SDL's video calls must stay on the
// thread that opened the window).
//
// The window shows the director's frame, which is always the window's size in
// physical pixels: on a high-density display a window of 1136 x 640 points
// draws 2272 x 1280 pixels, so open() reports the pixel size to use as the
// frame. When the program changes the frame size the window follows it.
// Each drawn frame is copied to the window's surface, so no GPU is needed;
// SDL_VIDEODRIVER=dummy or offscreen (or Options::videoDriver) runs it without
// a display, as tests do.
//
// Resizing. The person may resize the window; it keeps the aspect ratio of the
// frame it was given (a size of another shape is cut down to the largest of
// that ratio that fits inside it), and the frame becomes the new size in
// pixels. So the design size the launch settled for the frame's shape stays
// right, nothing of the design area is cut off, and only the scale from design
// units to pixels changes.
//
// Input, delivered from pollInput on the engine thread, in design units:
//   left mouse button  down Began, moves while held Moved, up Ended
//   touch fingers      down Began, motion Moved, up Ended, one point each,
//                      with a touch id per finger held (the mouse is id 0);
//                      the mouse events SDL makes up from touches are ignored
//   keys               Enter (and keypad Enter), Escape and the digits (main
//                      row and keypad) as KeyPress through dispatchKey; key
//                      repeats are not passed on
//   closing the window ends the director, which ends the main loop (the
//   program takes a loop ended so as a closed window). Signals are left to
//   the program: SDL does not turn SIGINT or SIGTERM into a close.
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
  // The window's size in points (what the desktop measures it in; pixels
  // unless the display is high-density), in pixels, and what it shows at a
  // pixel after the last frame (nullopt outside it or when the surface cannot
  // be read).
  Size windowSize() const;
  Size pixelSize() const;
  std::optional<Color4B> windowPixel(int x, int y) const;
  std::uint32_t windowId() const;

 private:
  SdlWindowRenderer(FileSystem& fs, Clock& clock, Options options, SDL_Window* window);
  void present();
  // A size change reported by the desktop: keep the shape, take the pixels.
  void resized(Director& director);
  // A window point (SDL's coordinates) in design units.
  Vec2 toDesign(const Director& director, double x, double y) const;
  int touchId(std::int64_t finger, bool release);

  SoftwareRenderer software_;
  SDL_Window* window_;
  Size sizedFor_;      // the frame size the window was last sized for, in pixels
  double aspect_ = 0;  // width / height the window keeps
  bool mouseDown_ = false;
  std::map<std::int64_t, int> fingers_;  // finger held -> touch id
  bool warnedSurface_ = false;
};

}  // namespace preflight
