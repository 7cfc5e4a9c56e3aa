// The splash images over a white screen, and the end of the sequence.
#include "scene/Splash.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Sprite.h"
#include "platform/Log.h"
#include "scene/UpdateScene.h"

namespace preflight {

void Splash::setEventListener() {
  TouchesListener listener;
  // Began and moved are ignored: a tap ends the image on show when the finger lifts.
  listener.onTouchesEnded = [weak = std::weak_ptr<UpdateScene>(scene_.self())](const std::vector<Touch>&) {
    if (auto scene = weak.lock()) scene->showSplash();
  };
  touchListener_ = scene_.engine_.events().addTouchListener(scene_.self(), std::move(listener));
}

std::shared_ptr<Node> Splash::nextSplashNode() {
  Settings& settings = scene_.settings_;
  if (settings.truthy("SPLASHVIEW")) {
    if (auto* factory = settings.get("SPLASHVIEW").asOperation<SplashViewFactory>()) {
      if (auto view = (*factory)()) return view;
    }
    log::print(std::string(UpdateScene::kName) + ": SPLASHVIEW made no view; showing the images");
  }
  const Display& d = scene_.display_;
  // Paths are taken off the front as they are shown; one whose image cannot be
  // loaded is skipped, so a bad entry never stalls the sequence.
  while (settings.get("SPLASHIMAGES").isList()) {
    Value images = settings.get("SPLASHIMAGES");
    TextList& list = images.asList();
    if (list.empty()) break;
    std::string path = list.front();
    list.erase(list.begin());
    settings.set("SPLASHIMAGES", std::move(images));
    if (auto sprite = Sprite::create(scene_.engine_.textures(), path)) {
      Size s = sprite->contentSize();
      sprite->setScale(std::min(d.width / s.width, d.height / s.height));
      return sprite;
    }
    log::print(std::string(UpdateScene::kName) + ": splash image \"" + path + "\" skipped");
  }
  return nullptr;
}

void Splash::showSplash() {
  const Value& images = scene_.settings_.get("SPLASHIMAGES");
  bool more = images.isList() && !images.asList().empty();
  std::shared_ptr<Node> next = more ? nextSplashNode() : nullptr;
  if (!next) return endSplash();

  if (splash_) {
    splash_->stopAllActions();
    splash_->runAction(actions::fadeOut(UpdateScene::kSplashFadeSeconds));
    splash_.reset();
  }
  const Display& display = scene_.display_;
  if (!bglayer_) {
    bglayer_ = LayerColor::create({255, 255, 255, 255}, display.size);
    bglayer_->setName("splash-layer");
    scene_.addChild(bglayer_, 9999);
  }
  display.align(*next, Display::CENTER, display.cx, display.cy);
  bglayer_->addChild(next);
  next->runAction(actions::sequence(
      {actions::delay(UpdateScene::kSplashSeconds), actions::call(scene_.bound(&UpdateScene::showSplash))}));
  splash_ = std::move(next);
}

void Splash::endSplash() {
  if (bglayer_) {
    scene_.removeChild(*bglayer_);
    bglayer_.reset();
    splash_.reset();
  }
  // The listener stays until onSplashEnd is there to be told; and the end runs
  // once, so a late tap or tick cannot call onSplashEnd twice.
  if (!scene_.onSplashEnd || splashEnded_) return;
  splashEnded_ = true;
  scene_.showVideo();
  EventDispatcher& events = scene_.engine_.events();
  if (scene_.settings_.truthy("IS_DOWNLOAD_PACKAGE")) {
    events.removeAllListeners();
  } else {
    events.removeListenersFor(scene_);
  }
  touchListener_ = 0;
  UpdateScene* scene = &scene_;
  scene_.performWithDelay(
      [scene] {
        UpdateScene::Callback fn = std::move(scene->onSplashEnd);
        scene->onSplashEnd = nullptr;
        if (fn) fn();
      },
      UpdateScene::kSplashEndDelaySeconds);
}

}  // namespace preflight
