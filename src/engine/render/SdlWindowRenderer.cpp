/*
 * Opens an SDL window, turns its events into touches, keys and an end of the director, and copies
 * each software-rendered frame onto its surface. Sizes travel both ways: resized passes the
 * desktop's size to the director, and drawFrame passes a frame size set by the program to the
 * window. sizedFor_ tells the two apart, since a frame equal to it needs no new window size, and
 * aspect_ holds the shape that resized restores. SDL reports points while frames are in pixels, so
 * toDesign and drawFrame convert between them.
 */
#include "engine/render/SdlWindowRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Engine.h"
#include "platform/Log.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace preflight {
namespace {

// The display's client libraries, which SDL loads for a window, keep a few
// buffers for the life of the process and are unloaded before the leak check
// runs; in sanitizer builds their start-up allocations are not ours to report.
#if defined(__SANITIZE_ADDRESS__)
using SystemLibraryAllocations = __lsan::ScopedDisabler;
#else
struct SystemLibraryAllocations {
  SystemLibraryAllocations() {}  // user-provided, so an unused one draws no warning
};
#endif

// Maps an SDL key to the engine's. The keypad's 1 to 9 are consecutive codes with 0 after 9, so 0
// has its own test: keypad 7 is 6 past keypad 1, plus 1 gives 7. Other keys give a default
// KeyPress, which pollInput still dispatches.
KeyPress keyPress(SDL_Keycode key) {
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2) return {Key::Enter, 0};
  if (key == SDLK_ESCAPE) return {Key::Escape, 0};
  if (key >= SDLK_0 && key <= SDLK_9) return {Key::Digit, static_cast<int>(key - SDLK_0)};
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return {Key::Digit, static_cast<int>(key - SDLK_KP_1) + 1};
  if (key == SDLK_KP_0) return {Key::Digit, 0};
  return {};
}

// Rounds to whole units, at least 1, so a size of 0.4 asks for 1 and not for an empty window.
int pixels(double v) { return std::max(1, static_cast<int>(std::lround(v))); }

}  // namespace

std::unique_ptr<SdlWindowRenderer> SdlWindowRenderer::open(FileSystem& fs, Clock& clock, Size framePixels,
                                                           std::string& error, Options options) {
  // The driver and signal hints are read while SDL starts up, so they must be set before
  // SDL_InitSubSystem.
  if (!options.videoDriver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, options.videoDriver.c_str());
  // Lives until open returns, so it covers both the start of SDL and the making of the window.
  SystemLibraryAllocations ignored;
  // The picture is drawn in software already; a plain window surface is all
  // it needs, and it keeps SDL from loading a GL driver to present it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM are the program's to handle, not a window close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        pixels(framePixels.width), pixels(framePixels.height),
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    error = std::string("SDL window: ") + SDL_GetError();
    // No renderer exists yet whose destructor would balance the successful start above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // From here the renderer owns the window and one count of the video subsystem, and its
  // destructor gives up both.
  auto renderer =
      std::unique_ptr<SdlWindowRenderer>(new SdlWindowRenderer(fs, clock, std::move(options), window));
  // Points were asked for; a high-density display gives more pixels.
  renderer->sizedFor_ = renderer->pixelSize();
  // An aspect of 0 turns shape keeping off in resized.
  renderer->aspect_ = framePixels.height > 0 ? framePixels.width / framePixels.height : 0;
  return renderer;
}

SdlWindowRenderer::SdlWindowRenderer(FileSystem& fs, Clock& clock, Options options, SDL_Window* window)
    : software_(fs, clock, std::move(options.render)), window_(window) {}

SdlWindowRenderer::~SdlWindowRenderer() {
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::uint32_t SdlWindowRenderer::windowId() const { return SDL_GetWindowID(window_); }

Size SdlWindowRenderer::windowSize() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

Size SdlWindowRenderer::pixelSize() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

// Takes the largest size of the kept shape inside the reported one. With an aspect of 1.775, a
// window dragged to 1500 x 640 gives w = min(1500, 1136) = 1136 and h = 640. A window without area
// changes nothing, so the director keeps its last frame size.
void SdlWindowRenderer::resized(Director& director) {
  Size points = windowSize();
  if (points.width <= 0 || points.height <= 0) return;
  if (aspect_ > 0) {
    double w = std::min(points.width, std::round(points.height * aspect_));
    double h = std::round(w / aspect_);
    if (std::abs(w - points.width) >= 1 || std::abs(h - points.height) >= 1) {
      // Another shape: back to the largest of ours inside it; the desktop
      // reports that size in turn.
      SDL_SetWindowSize(window_, pixels(w), pixels(h));
      points = windowSize();
    }
  }
  Size px = pixelSize();
  if (px.width <= 0 || px.height <= 0) return;
  // Recorded along with the director's new size, or the next drawFrame would take it for a change
  // by the program and size the window again.
  sizedFor_ = px;
  director.setFrameSize(px);
}

// With a window of 1136 x 640 points and a frame of 2272 x 1280 pixels both factors are 2, so a
// click at (100, 50) is frame pixel (200, 100) before the director maps it to design units. A
// factor of 1 avoids dividing by an empty window.
Vec2 SdlWindowRenderer::toDesign(const Director& director, double x, double y) const {
  // Window points may be fewer than frame pixels (a high-density display).
  Size win = windowSize();
  Size frame = director.frameSize();
  double kx = win.width > 0 ? frame.width / win.width : 1;
  double ky = win.height > 0 ? frame.height / win.height : 1;
  return director.pixelToDesign({x * kx, y * ky});
}

// Returns the finger's id, giving it one if it has none. Ids are reused: with 1 and 2 held,
// lifting 1 makes 1 the next finger's id. The release erases the entry only after the id is read,
// so Ended carries the same id as Began.
int SdlWindowRenderer::touchId(std::int64_t finger, bool release) {
  auto it = fingers_.find(finger);
  int id;
  if (it != fingers_.end()) {
    id = it->second;
  } else {
    // The smallest id not held, from 1; the mouse is 0.
    id = 1;
    auto held = [&](int candidate) {
      return std::any_of(fingers_.begin(), fingers_.end(),
                         [&](const auto& kv) { return kv.second == candidate; });
    };
    while (held(id)) ++id;
    fingers_[finger] = id;
  }
  if (release) fingers_.erase(finger);
  return id;
}

void SdlWindowRenderer::pollInput(Engine& engine) {
  Director& director = engine.director();
  SDL_Event e;
  // The end is tested before each poll, so nothing is dispatched to a director that an earlier
  // event has ended.
  while (!director.hasEnded() && SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        director.end();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != windowId()) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) director.end();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized(director);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // A release whose press was not seen here is dropped, so listeners get no Ended without a
        // Began.
        if (!down && !mouseDown_) break;
        mouseDown_ = down;
        engine.events().dispatchTouches(down ? TouchPhase::Began : TouchPhase::Ended,
                                        {Touch{0, toDesign(director, e.button.x, e.button.y)}});
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        engine.events().dispatchTouches(TouchPhase::Moved,
                                        {Touch{0, toDesign(director, e.motion.x, e.motion.y)}});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger positions are fractions of the window.
        Size win = windowSize();
        // A finger at 0.5 across a window 1136 points wide becomes 568 points, the unit toDesign
        // expects.
        Vec2 at = toDesign(director, e.tfinger.x * win.width, e.tfinger.y * win.height);
        TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                           : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                    : TouchPhase::Moved;
        int id = touchId(e.tfinger.fingerId, e.type == SDL_FINGERUP);
        engine.events().dispatchTouches(phase, {Touch{id, at}});
        break;
      }
      case SDL_KEYDOWN:
        if (!e.key.repeat) engine.events().dispatchKey(keyPress(e.key.keysym.sym));
        break;
      default:
        break;
    }
  }
}

void SdlWindowRenderer::drawFrame(Director& director) {
  const Size frame = director.frameSize();
  if (frame.width >= 1 && frame.height >= 1 && frame != sizedFor_) {
    // The program set a new frame: the window takes its size and its shape.
    Size px = pixelSize(), points = windowSize();
    // SDL_SetWindowSize takes points: at 2 pixels per point, a frame 1136 pixels wide asks for
    // 568.
    double density = points.width > 0 && px.width > 0 ? px.width / points.width : 1;
    SDL_SetWindowSize(window_, pixels(frame.width / density), pixels(frame.height / density));
    // Holds the size asked for, not the one the desktop grants, so the request is made once and
    // not on every frame. The new aspect is in place before the next pollInput handles the
    // resulting size event.
    sizedFor_ = frame;
    aspect_ = frame.width / frame.height;
  }
  software_.drawFrame(director);
  present();
}

void SdlWindowRenderer::present() {
  const Framebuffer& fb = software_.framebuffer();
  // SDL invalidates the window surface when the window is resized, so it is fetched for each frame
  // and never kept.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) {
    if (!warnedSurface_) log::print(std::string("SdlWindowRenderer: no window surface: ") + SDL_GetError());
    warnedSurface_ = true;
    return;
  }
  if (fb.width() <= 0 || fb.height() <= 0) return;
  // Wraps the framebuffer's bytes without copying them; they are only read, and freeing the
  // surface leaves them alone. RGBA32 means the byte order R, G, B, A on any processor.
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(fb.rgba().data()), fb.width(), fb.height(),
                                         32, fb.width() * 4, SDL_PIXELFORMAT_RGBA32);
  if (!picture) return;
  // A surface with alpha blends by default, which would let the previous frame show through
  // translucent pixels.
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
  // The sizes differ while the window has not taken the frame's size; the picture is then
  // stretched to fill it.
  if (target->w == fb.width() && target->h == fb.height())
    SDL_BlitSurface(picture, nullptr, target, nullptr);
  else
    SDL_BlitScaled(picture, nullptr, target, nullptr);
  SDL_FreeSurface(picture);
  SDL_UpdateWindowSurface(window_);
}

std::optional<Color4B> SdlWindowRenderer::windowPixel(int x, int y) const {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return std::nullopt;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return std::nullopt;
  const int bpp = s->format->BytesPerPixel;
  const auto* p =
      static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch + x * bpp;
  std::uint32_t value = 0;
  // Copied bytewise because a pixel need not be aligned for a 32-bit read.
  SDL_memcpy(&value, p, static_cast<std::size_t>(std::min(bpp, 4)));
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  Color4B c;
  // The surface has the display's own format, so SDL unpacks the channels; a format without alpha
  // reads as 255.
  SDL_GetRGBA(value, s->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

}  // namespace preflight
