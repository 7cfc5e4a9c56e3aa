// The entry of the video module (see VideoModule.h); linked only into it.
#include "platform/desktop/AvVideoBackend.h"
#include "platform/desktop/VideoModule.h"

namespace preflight {
namespace {

std::unique_ptr<VideoBackend> createBackend(AvMovie::Mode mode, Scheduler* scheduler) {
  auto backend = std::make_unique<AvVideoBackend>(mode);
  if (scheduler) backend->attach(*scheduler);
  return backend;
}

}  // namespace
}  // namespace preflight

extern "C" __attribute__((visibility("default"))) const preflight::VideoModule* preflight_video_module() {
  static const preflight::VideoModule module{&preflight::createBackend};
  return &module;
}
