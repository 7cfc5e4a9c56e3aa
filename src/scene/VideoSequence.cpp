// The opening video: scheduling, the widget, its watchdog and its end.
#include "engine/Engine.h"
#include "platform/Log.h"
#include "scene/UpdateScene.h"
#include "updater/Updater.h"

namespace preflight {

void UpdateScene::showVideo() {
  Platform& platform = engine_.platform();
  if (playing || !platform.video || !platform.fs.exists(kVideoFile)) return;
  playing = true;
  performWithDelay(bound(&UpdateScene::createVideo), kVideoStartDelay);
}

void UpdateScene::createVideo() {
  Platform& platform = engine_.platform();
  if (!platform.video) return;
  auto widget = VideoPlayer::create(*platform.video, platform.fs);
  videoStarted_ = false;
  widget->setName("video");
  widget->setPosition(display_.cx, display_.cy);
  widget->setAnchorPoint({0.5, 0.5});
  widget->setContentSize({display_.width, display_.height});
  std::weak_ptr<UpdateScene> weak = self();
  widget->setStateCallback([weak](VideoState state) {
    if (auto scene = weak.lock()) scene->onVideoState(state);
  });
  widget->setKeepAspectRatioEnabled(false);
  widget->setFullScreenEnabled(true);
  widget->setFileName(kVideoFile);
  // Added and stored before it starts, so that the widget is on screen and
  // known as videoPlayer whatever its player reports first.
  addChild(widget, 0);
  videoPlayer = widget;
  widget->play();
  widget->runAction(actions::repeatForever(
      actions::sequence({actions::delay(kWatchdogFirst), actions::call(bound(&UpdateScene::watchdogCheck)),
                         actions::delay(kWatchdogPeriod)})));
}

void UpdateScene::watchdogCheck() {
  if (videoPlayer && !videoStarted_) {
    videoPlayer->setFileName(kVideoFile);
    videoPlayer->play();
    return;
  }
  // Once the video has ended the widget is no longer videoPlayer and is left
  // alone: its pending removal takes the watchdog with it, where stopping the
  // widget's actions would cancel that removal and leave the ended video over
  // the screen.
  if (videoPlayer) videoPlayer->stopAllActions();
  if (!videoStarted_) runVideoEnd();
}

void UpdateScene::onVideoState(VideoState state) {
  log::print(std::string(kName) + ": video " + videoStateName(state));
  switch (state) {
    case VideoState::Playing:
      reporter_.sendReport("playvideo", 2);
      videoStarted_ = true;
      return;
    case VideoState::Paused: {
      TargetPlatform p = engine_.platform().system.targetPlatform();
      // A phone or tablet of that kind pauses while the app is in the
      // background and resumes later: the video has not ended.
      if (p == TargetPlatform::IPhone || p == TargetPlatform::IPad) return;
      videoStarted_ = true;
      return endVideo();
    }
    case VideoState::Stopped:
      reporter_.sendReport("playvideoover", 2);
      return endVideo();
    case VideoState::Completed:
      videoStarted_ = true;
      reporter_.sendReport("playvideoover", 2);
      return endVideo();
    case VideoState::Failed:
      videoStarted_ = true;
      return endVideo();
  }
}

void UpdateScene::endVideo() {
  if (videoPlayer) {
    videoPlayer->runAction(actions::sequence({actions::delay(kVideoRemovalDelay), actions::removeSelf()}));
  }
  runVideoEnd();
}

void UpdateScene::runVideoEnd() {
  videoPlayer.reset();
  Callback fn = std::move(onVideoEnd);
  onVideoEnd = nullptr;
  if (fn) fn();
}

}  // namespace preflight
