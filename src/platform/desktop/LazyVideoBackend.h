#pragma once
// The desktop's video backend as the platform hands it out: the libav* backend
// of the video module (VideoModule.h), loaded only once a video is to play.
// prepare() starts loading the module on a thread of its own, so the loading
// overlaps the splash; createPlayer() waits for it (or loads the module itself
// when nothing prepared it) and from then on forwards to the module's backend.
// Engine thread only, except the loading thread, which touches nothing but
// its own result until it is joined.
//
// When the module cannot be loaded, the reason is logged once and each player
// reports FAILED on play(), from a timer due at once (never from inside the
// call), like a file the backend cannot read.
#include <memory>
#include <string>
#include <thread>

#include "platform/VideoBackend.h"
#include "platform/desktop/AvMovie.h"

namespace preflight {

class Scheduler;
struct VideoModule;

class LazyVideoBackend : public VideoBackend {
 public:
  explicit LazyVideoBackend(AvMovie::Mode mode) : mode_(mode) {}
  ~LazyVideoBackend() override;
  LazyVideoBackend(const LazyVideoBackend&) = delete;
  LazyVideoBackend& operator=(const LazyVideoBackend&) = delete;

  // Once, before the first play(); as AvVideoBackend::attach.
  void attach(Scheduler& scheduler) { scheduler_ = &scheduler; }
  void prepare() override;
  std::unique_ptr<Player> createPlayer(StateSink sink) override;

 private:
  class UnavailablePlayer;
  // The module's backend, or null when the module cannot be loaded.
  VideoBackend* backend();

  AvMovie::Mode mode_;
  Scheduler* scheduler_ = nullptr;
  std::thread loader_;
  // Set by the loading thread before it ends; read only after joining it.
  const VideoModule* module_ = nullptr;
  std::string error_;
  bool started_ = false;
  bool resolved_ = false;
  std::unique_ptr<VideoBackend> backend_;
};

}  // namespace preflight
