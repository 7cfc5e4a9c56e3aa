// The loading screen's own content, built on "enter".
#include <algorithm>
#include <cstdio>

#include "engine/Engine.h"
#include "engine/Sprite.h"
#include "platform/Log.h"
#include "scene/UpdateScene.h"

namespace preflight {
namespace {

constexpr const char* kBackground = "image/ui/login/dldt.jpg";
constexpr const char* kLogo = "image/ui/login/logo.png";
constexpr const char* kBadge = "image/ui/login/yjad.png";
constexpr const char* kBusySheet = "image/ui/effect/36.plist";
constexpr const char* kBusyTexture = "image/ui/effect/36.pvr.ccz";
constexpr int kBusyFrames = 10;
constexpr Vec2 kLogoPlace{732.97, 481.64};  // in the background image's own units
constexpr double kStatusY = 93;             // the height of the progress bar
constexpr int kTextZ = 10;

}  // namespace

void UpdateScene::_addUI() {
  const Display& d = display_;
  TextureCache& textures = engine_.textures();
  const std::string font = settings_.text("DEFAULT_FONTNAME");

  // An image that cannot be loaded leaves its element out (the texture cache
  // logs why); the logo goes with the background that carries it.
  if (auto bg = Sprite::create(textures, kBackground)) {
    Size s = bg->contentSize();
    bg->setName("background");
    bg->setScale(std::max(d.width / s.width, d.height / s.height));
    bg->setPosition(d.cx, d.cy);
    addChild(bg, 0);
    if (auto logo = Sprite::create(textures, kLogo)) {
      logo->setName("logo");
      logo->setPosition(kLogoPlace);
      bg->addChild(logo);
    }
  }

  label_ = Label::create("Loading", font, 24);
  label_->setName("status");
  label_->setPosition(d.cx, kStatusY);
  addChild(label_, kTextZ);

  addBusyAnimation();
  addVersionLine();

  if (auto badge = Sprite::create(textures, kBadge)) {
    badge->setName("badge");
    d.align(*badge, Display::BOTTOM_RIGHT, d.width - 16, 46);
    addChild(badge, 0);
  }
}

void UpdateScene::addBusyAnimation() {
  SpriteFrameCache& cache = engine_.spriteFrames();
  cache.addSpriteFramesWithFile(kBusySheet, kBusyTexture);
  std::vector<std::shared_ptr<SpriteFrame>> frames;
  for (int i = 1; i <= kBusyFrames; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "36/%04d.png", i);
    if (auto frame = cache.spriteFrame(name)) frames.push_back(std::move(frame));
  }
  auto busy = Sprite::create();
  busy->setName("busy");
  busy->setPosition(display_.cx, display_.cy);
  // Without a single frame the cycle would take no time and run every frame.
  if (!frames.empty()) {
    busy->runAction(actions::repeatForever(actions::animate(std::move(frames), kBusyFrameSeconds)));
  } else {
    log::print(std::string(kName) + ": no frames for the busy animation");
  }
  addChild(busy, 0);
}

std::string UpdateScene::versionLineText() const {
  std::string fallback = settings_.text("AppVersion") + "_" + settings_.text("APPResVersion");
  return engine_.platform().store.get("resversion", fallback);
}

void UpdateScene::addVersionLine() {
  // Read on entry and when the SDK's app version arrives, no later: an update
  // that stores a new version does not change it.
  versionLine_ = Label::create(versionLineText(), settings_.text("DEFAULT_FONTNAME"), 16);
  versionLine_->setName("version");
  display_.align(*versionLine_, Display::CENTER_RIGHT, display_.width - 20, 25);
  addChild(versionLine_, kTextZ);
}

void UpdateScene::appVersionKnown() {
  if (versionLine_) versionLine_->setString(versionLineText());
}

}  // namespace preflight
