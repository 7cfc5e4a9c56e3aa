#pragma once
// The opening video of the loading scene: scheduled at the end of the splash
// sequence when the platform plays video and "res/open.mp4" exists; the
// widget, a watchdog that restarts a video that never started, and the end,
// which removes the widget and calls the scene's onVideoEnd once. Engine
// thread only; owned by its UpdateScene.
#include <memory>

#include "engine/VideoPlayer.h"

namespace preflight {

class UpdateScene;

class VideoSequence {
 public:
  explicit VideoSequence(UpdateScene& scene) : scene_(scene) {}

  // Lets the video backend begin its set-up while the splash shows, when
  // there is a video to play.
  void prepareVideo();
  void showVideo();

  // The opening video while on screen.
  const std::shared_ptr<VideoPlayer>& videoPlayer() const { return videoPlayer_; }
  // The video was scheduled; never cleared.
  bool playing() const { return playing_; }

 private:
  void createVideo();
  void watchdogCheck();
  void onVideoState(VideoState state);
  void endVideo();
  void runVideoEnd();

  UpdateScene& scene_;
  std::shared_ptr<VideoPlayer> videoPlayer_;
  bool playing_ = false;
  bool videoStarted_ = false;  // the started flag of the one video widget
};

}  // namespace preflight
