// The opening video: scheduling, the widget, its watchdog and its end.
#include "scene/VideoSequence.h"

#include "engine/Engine.h"
#include "platform/Log.h"
#include "scene/UpdateScene.h"
#include "updater/Reporter.h"

namespace preflight {

void VideoSequence::prepareVideo() {
  Platform& platform = scene_.engine_.platform();
  if (platform.video && platform.fs.exists(UpdateScene::kVideoFile)) platform.video->prepare();
}

void VideoSequence::showVideo() {
  Platform& platform = scene_.engine_.platform();
  if (playing_ || !platform.video || !platform.fs.exists(UpdateScene::kVideoFile)) return;
  playing_ = true;
  scene_.performWithDelay(scene_.bound([](UpdateScene& s) { s.video_.createVideo(); }),
                          UpdateScene::kVideoStartDelaySeconds);
}

void VideoSequence::createVideo() {
  Platform& platform = scene_.engine_.platform();
  const Display& display = scene_.display_;
  if (!platform.video) return;
  auto widget = VideoPlayer::create(*platform.video, platform.fs);
  videoStarted_ = false;
  widget->setName("video");
  widget->setPosition(display.cx, display.cy);
  widget->setAnchorPoint({0.5, 0.5});
  widget->setContentSize({display.width, display.height});
  std::weak_ptr<UpdateScene> weak = scene_.self();
  widget->setStateCallback([weak](VideoState state) {
    if (auto scene = weak.lock()) scene->video_.onVideoState(state);
  });
  widget->setKeepAspectRatioEnabled(false);
  widget->setFullScreenEnabled(true);
  widget->setFileName(UpdateScene::kVideoFile);
  // Added and stored before it starts, so that the widget is on screen and
  // known as videoPlayer whatever its player reports first.
  scene_.addChild(widget, 0);
  videoPlayer_ = widget;
  widget->play();
  widget->runAction(actions::repeatForever(
      actions::sequence({actions::delay(UpdateScene::kWatchdogFirstSeconds),
                         actions::call(scene_.bound([](UpdateScene& s) { s.video_.watchdogCheck(); })),
                         actions::delay(UpdateScene::kWatchdogPeriodSeconds)})));
}

void VideoSequence::watchdogCheck() {
  if (videoPlayer_ && !videoStarted_) {
    videoPlayer_->setFileName(UpdateScene::kVideoFile);
    videoPlayer_->play();
    return;
  }
  // Once the video has ended the widget is no longer videoPlayer and is left
  // alone: its pending removal takes the watchdog with it, where stopping the
  // widget's actions would cancel that removal and leave the ended video over
  // the screen.
  if (videoPlayer_) videoPlayer_->stopAllActions();
  if (!videoStarted_) runVideoEnd();
}

void VideoSequence::onVideoState(VideoState state) {
  log::print(std::string(UpdateScene::kName) + ": video " + videoStateName(state));
  switch (state) {
    case VideoState::Playing:
      scene_.reporter_.sendReport("playvideo", 2);
      videoStarted_ = true;
      return;
    case VideoState::Paused: {
      TargetPlatform p = scene_.engine_.platform().system.targetPlatform();
      // A phone or tablet of that kind pauses while the app is in the
      // background and resumes later: the video has not ended.
      if (p == TargetPlatform::IPhone || p == TargetPlatform::IPad) return;
      videoStarted_ = true;
      return endVideo();
    }
    case VideoState::Stopped:
      scene_.reporter_.sendReport("playvideoover", 2);
      return endVideo();
    case VideoState::Completed:
      videoStarted_ = true;
      scene_.reporter_.sendReport("playvideoover", 2);
      return endVideo();
    case VideoState::Failed:
      videoStarted_ = true;
      return endVideo();
  }
}

void VideoSequence::endVideo() {
  if (videoPlayer_) {
    videoPlayer_->runAction(
        actions::sequence({actions::delay(UpdateScene::kVideoRemovalDelaySeconds), actions::removeSelf()}));
  }
  runVideoEnd();
}

void VideoSequence::runVideoEnd() {
  videoPlayer_.reset();
  UpdateScene::Callback fn = std::move(scene_.onVideoEnd);
  scene_.onVideoEnd = nullptr;
  if (fn) fn();
}

}  // namespace preflight
