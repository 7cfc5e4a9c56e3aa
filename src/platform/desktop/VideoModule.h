#pragma once
// The video module: the libav* backend (AvVideoBackend, AvMovie), built as the
// shared module "preflight-video.so" so that only runs that play a video map
// libav*. The module's one entry, preflight_video_module(), hands out this
// table. Any thread may load the module; the table's functions run on the
// engine thread.
#include <memory>

#include "platform/VideoBackend.h"
#include "platform/desktop/AvMovie.h"

namespace preflight {

class Scheduler;

inline constexpr const char* kVideoModuleFile = "preflight-video.so";
inline constexpr const char* kVideoModuleEntry = "preflight_video_module";

struct VideoModule {
  // A backend playing in `mode`, attached to `scheduler` (none when null).
  std::unique_ptr<VideoBackend> (*create)(AvMovie::Mode mode, Scheduler* scheduler);
};

using VideoModuleEntry = const VideoModule* (*)();

}  // namespace preflight
