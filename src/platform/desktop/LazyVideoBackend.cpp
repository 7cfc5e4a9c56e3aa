/*
 * Puts off making the video backend until the first player is asked for, and supplies a player
 * that can only fail when there is no backend. prepare() may load the module ahead on a thread;
 * backend() joins that thread or loads the module itself, then keeps the outcome, null included,
 * for every later call.
 */
#include "platform/desktop/LazyVideoBackend.h"

#include "engine/Scheduler.h"
#include "engine/SharedModule.h"
#include "platform/Log.h"
#include "platform/desktop/VideoModule.h"

namespace preflight {

class LazyVideoBackend::UnavailablePlayer : public VideoBackend::Player {
 public:
  UnavailablePlayer(Scheduler* scheduler, StateSink sink) : scheduler_(scheduler), sink_(std::move(sink)) {}
  ~UnavailablePlayer() override { *alive_ = false; }
  void setFileName(const std::string&) override {}
  void setKeepAspectRatio(bool) override {}
  void setFullScreen(bool) override {}
  void setBounds(Rect) override {}
  void play() override {
    if (!scheduler_) return;
    // Captures the flag and the sink by value, not this: the player may be gone when the timer
    // fires, and its destructor has then cleared the shared flag.
    scheduler_->scheduleAfter(0, [alive = alive_, sink = sink_] {
      if (*alive && sink) sink(VideoState::Failed);
    });
  }
  void stop() override {}

 private:
  Scheduler* scheduler_;
  StateSink sink_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

LazyVideoBackend::~LazyVideoBackend() {
  // Destroying a joinable std::thread ends the process, and the loader still writes to this
  // object's members.
  if (loader_.joinable()) loader_.join();
}

namespace {

const VideoModule* loadModule(std::string& error) {
  void* entry = SharedModule::entry(kVideoModuleFile, kVideoModuleEntry, error);
  return entry ? reinterpret_cast<VideoModuleEntry>(entry)() : nullptr;
}

}  // namespace

void LazyVideoBackend::prepare() {
  if (started_) return;
  started_ = true;
  loader_ = std::thread([this] { module_ = loadModule(error_); });
}

VideoBackend* LazyVideoBackend::backend() {
  if (resolved_) return backend_.get();
  resolved_ = true;
  if (!started_) {
    started_ = true;
    module_ = loadModule(error_);
  }
  if (loader_.joinable()) loader_.join();
  // The scheduler pointer is handed over as it is now, so attach() has to come before the first
  // createPlayer().
  if (module_) backend_ = module_->create(mode_, scheduler_);
  if (!backend_) log::print("video: no video can play: " + error_);
  return backend_.get();
}

std::unique_ptr<VideoBackend::Player> LazyVideoBackend::createPlayer(StateSink sink) {
  if (VideoBackend* real = backend()) return real->createPlayer(std::move(sink));
  return std::make_unique<UnavailablePlayer>(scheduler_, std::move(sink));
}

}  // namespace preflight
