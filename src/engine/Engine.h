#pragma once
// The engine: one object that owns the director, the scheduler, the event
// dispatcher, the caches and the renderer, built on a Platform and passed by
// reference to whatever needs it. There is no global instance.
//
// The main loop (engine thread; nothing is locked). Each turn:
//   1. the renderer polls window input;
//   2. http.pump() delivers every ready HTTP event;
//   3. every action due by now runs, in due-time order, ties in creation order;
//   4. when a frame is due (every animation interval, the first at once), frame
//      tickers run (fades) and the renderer draws;
//   5. http.waitUntil(the earliest of the next frame and the next due action).
// On the sim platform waitUntil moves the virtual clock to that instant, so a
// scenario of minutes runs at once along the same path as for real.
// The loop returns after the turn in which Director::end() or ScriptHost::exit()
// happened. An exception escaping any callback goes to ScriptHost::reportError
// and the loop goes on.
#include <memory>
#include <vector>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/render/Renderer.h"
#include "platform/Platform.h"

namespace preflight {

class Engine {
 public:
  // Starts with a HeadlessRenderer.
  explicit Engine(Platform& platform);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Platform& platform() { return platform_; }
  Director& director() { return director_; }
  Scheduler& scheduler() { return scheduler_; }
  EventDispatcher& events() { return events_; }
  TextureCache& textures() { return textures_; }
  SpriteFrameCache& spriteFrames() { return spriteFrames_; }
  Renderer& renderer() { return *renderer_; }
  void setRenderer(std::unique_ptr<Renderer> renderer);

  // Runs until end() or exit.
  void run();
  // Runs until the clock reaches t (everything due at t included), or earlier
  // on end() or exit. For tests and dry runs.
  void runUntil(double t);
  void runFor(double seconds) { runUntil(platform_.clock.now() + seconds); }
  bool stopped() const;
  long framesDrawn() const { return frames_; }

  // Touches in design units; for renderers and tests.
  void dispatchTouches(TouchPhase phase, const std::vector<Vec2>& points) {
    events_.dispatchTouches(phase, points);
  }

 private:
  void loop(double limit);
  void reportError(const std::string& error);

  Platform& platform_;
  Scheduler scheduler_;
  EventDispatcher events_;
  Director director_;
  TextureCache textures_;
  SpriteFrameCache spriteFrames_;
  std::unique_ptr<Renderer> renderer_;
  double nextFrame_;
  long frames_ = 0;
};

}  // namespace preflight
