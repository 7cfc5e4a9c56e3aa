// The splash images over a white screen, and the end of the sequence.
#include <algorithm>

#include "engine/Engine.h"
#include "engine/Sprite.h"
#include "platform/Log.h"
#include "scene/UpdateScene.h"

namespace preflight {

void UpdateScene::setEventListener() {
  TouchesListener listener;
  // Began and moved are ignored: a tap ends the image on show when the finger lifts.
  listener.onTouchesEnded = [weak = std::weak_ptr<UpdateScene>(self())](const std::vector<Touch>&) {
    if (auto scene = weak.lock()) scene->showSplash();
  };
  touchListener_ = engine_.events().addTouchListener(self(), std::move(listener));
}

std::shared_ptr<Node> UpdateScene::nextSplashNode() {
  if (settings_.truthy("SPLASHVIEW")) {
    if (auto* factory = settings_.get("SPLASHVIEW").asOperation<SplashViewFactory>()) {
      if (auto view = (*factory)()) return view;
    }
    log::print(std::string(kName) + ": SPLASHVIEW made no view; showing the images");
  }
  const Display& d = display_;
  // Paths are taken off the front as they are shown; one whose image cannot be
  // loaded is skipped, so a bad entry never stalls the sequence.
  while (settings_.get("SPLASHIMAGES").isList()) {
    Value images = settings_.get("SPLASHIMAGES");
    TextList& list = images.asList();
    if (list.empty()) break;
    std::string path = list.front();
    list.erase(list.begin());
    settings_.set("SPLASHIMAGES", std::move(images));
    if (auto sprite = Sprite::create(engine_.textures(), path)) {
      Size s = sprite->contentSize();
      sprite->setScale(std::min(d.width / s.width, d.height / s.height));
      return sprite;
    }
    log::print(std::string(kName) + ": splash image \"" + path + "\" skipped");
  }
  return nullptr;
}

void UpdateScene::showSplash() {
  const Value& images = settings_.get("SPLASHIMAGES");
  bool more = images.isList() && !images.asList().empty();
  std::shared_ptr<Node> next = more ? nextSplashNode() : nullptr;
  if (!next) return endSplash();

  if (splash) {
    splash->stopAllActions();
    splash->runAction(actions::fadeOut(kSplashFadeSeconds));
    splash.reset();
  }
  if (!bglayer) {
    bglayer = LayerColor::create({255, 255, 255, 255}, display_.size);
    bglayer->setName("splash-layer");
    addChild(bglayer, 9999);
  }
  display_.align(*next, Display::CENTER, display_.cx, display_.cy);
  bglayer->addChild(next);
  next->runAction(
      actions::sequence({actions::delay(kSplashSeconds), actions::call(bound(&UpdateScene::showSplash))}));
  splash = std::move(next);
}

void UpdateScene::endSplash() {
  if (bglayer) {
    removeChild(*bglayer);
    bglayer.reset();
    splash.reset();
  }
  // The listener stays until onSplashEnd is there to be told; and the end runs
  // once, so a late tap or tick cannot call onSplashEnd twice.
  if (!onSplashEnd || splashEnded_) return;
  splashEnded_ = true;
  showVideo();
  if (settings_.truthy("IS_DOWNLOAD_PACKAGE")) {
    engine_.events().removeAllListeners();
  } else {
    engine_.events().removeListenersFor(*this);
  }
  touchListener_ = 0;
  performWithDelay(
      [this] {
        Callback fn = std::move(onSplashEnd);
        onSplashEnd = nullptr;
        if (fn) fn();
      },
      kSplashEndDelay);
}

}  // namespace preflight
