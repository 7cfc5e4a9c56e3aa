#pragma once
// The desktop video backend: movies played with libav*, in step with the
// engine's clock. Engine thread only.
//
// Wiring: the backend goes into Platform::video, and attach() hands it the
// engine's scheduler once the engine exists. Playing needs that scheduler:
// states are reported through timers due at once, so they arrive on the loop
// right after the call that caused them and never from inside it (as
// VideoPlayer requires); pictures advance on every drawn frame. Without
// attach() a player plays nothing and reports nothing.
//
// A player, told play():
//   opens the file and reports PLAYING; a file it cannot open or read as a
//     movie reports FAILED instead (logged with the reason);
//   on each drawn frame takes the frames due by the time since play() (a
//     second play() starts over from the beginning); in Pictures mode the
//     last one is its picture(), which the software renderer draws;
//   reports COMPLETED once the last frame's time is over;
//   stop() while playing reports STOPPED and closes the file.
// Destroying a player closes its file; nothing is reported after that.
// Keep-aspect, full-screen and bounds are kept for the renderer, which
// reads them from the VideoPlayer node itself.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/VideoBackend.h"
#include "platform/desktop/AvMovie.h"

namespace preflight {

class Scheduler;

class AvVideoBackend : public VideoBackend {
 public:
  explicit AvVideoBackend(AvMovie::Mode mode = AvMovie::Mode::Pictures);
  ~AvVideoBackend() override;
  AvVideoBackend(const AvVideoBackend&) = delete;
  AvVideoBackend& operator=(const AvVideoBackend&) = delete;

  // Once, before the first play(). The backend may outlive the scheduler's
  // engine as long as nothing plays after the engine is gone.
  void attach(Scheduler& scheduler);
  std::unique_ptr<Player> createPlayer(StateSink sink) override;

  // Players alive and playing.
  std::size_t playing() const;

 private:
  struct State;
  class AvPlayer;
  void start(const std::shared_ptr<State>& state);
  void tick(double now);
  void queue(const std::shared_ptr<State>& state, VideoState report);
  void deliver(const std::shared_ptr<State>& state);

  AvMovie::Mode mode_;
  Scheduler* scheduler_ = nullptr;
  // Timers and the ticker reach the backend only while this lives.
  std::shared_ptr<AvVideoBackend*> self_;
  std::vector<std::weak_ptr<State>> players_;
};

}  // namespace preflight
