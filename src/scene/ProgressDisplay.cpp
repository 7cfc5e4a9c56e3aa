// The status events of the updater and the progress display they drive.
#include "scene/ProgressDisplay.h"

#include <cstdlib>

#include "engine/Engine.h"
#include "engine/NineSliceSprite.h"
#include "engine/Sprite.h"
#include "scene/StatusText.h"
#include "scene/UpDateTipS.h"
#include "scene/UpdateScene.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

constexpr const char* kBarImage = "image/ui/login/jdt-5.png";
constexpr const char* kFrameImage = "image/ui/login/jdt-1.png";
constexpr const char* kOverlayImage = "image/ui/login/jdt-2.png";
constexpr const char* kBandImage = "image/ui/login/dldtbg.png";
constexpr Rect kBarCentre{1, 0, 86, 19};
constexpr Rect kOverlayCentre{58, 20, 50, 10};
constexpr double kBarY = 93;
constexpr Color3B kTipColour{249, 230, 203};

// A value that holds something other than a text counts as an empty one.
std::string textOf(const StatusValue& value) {
  const std::string* text = std::get_if<std::string>(&value);
  return text ? *text : std::string();
}

}  // namespace

void ProgressDisplay::setProgress(const std::string& ratio) {
  char* end = nullptr;
  double r = std::strtod(ratio.c_str(), &end);
  // The number must take up the whole text: "0.5" gives 0.5, while "0.5x" and "" give 0.
  setProgress(end != ratio.c_str() && *end == '\0' ? r : 0);
}

void ProgressDisplay::setProgress(double ratio) {
  if (!progressBuilt_) buildProgressDisplay();
  // The bar counts in percent, so a ratio of 0.25 becomes 25. Without its image there is no bar,
  // and the call does no more than build the rest.
  if (barbg_) barbg_->setPercent(ratio * 100);
}

void ProgressDisplay::buildProgressDisplay() {
  // Marked built even when the bar's image is missing, so that no later event
  // builds a second set of the other elements.
  progressBuilt_ = true;
  UpdateScene& scene = scene_;
  const Display& d = scene.display_;
  TextureCache& textures = scene.engine_.textures();

  if (auto image = NineSliceSprite::create(textures, kBarImage, kBarCentre)) {
    image->setPreferredSize({d.width - 380, 19});
    barbg_ = FillBar::create(image);
    barbg_->setName("bar");
    barbg_->setPosition(d.cx, kBarY);
    scene.addChild(barbg_, 0);
  }
  if (auto frame = Sprite::create(textures, kFrameImage)) {
    frame->setName("frame");
    frame->setPosition(d.cx, 100);
    scene.addChild(frame, 0);
  }
  if (auto overlay = NineSliceSprite::create(textures, kOverlayImage, kOverlayCentre)) {
    overlay->setName("overlay");
    // Both widths follow the window: at 960 the bar is 580 wide and the overlay 660, a constant 80
    // more.
    overlay->setPreferredSize({d.width - 300, 61});
    overlay->setPosition(d.cx, kBarY);
    scene.addChild(overlay, 0);
  }

  // Filled before the tip line is made, because nextTip picks from this list and returns "" while
  // it is empty.
  tips_.assign(UpDateTipS.begin(), UpDateTipS.end());
  scene.settings_.set("tipsLang", TextList(tips_));
  Clock& clock = scene.engine_.platform().clock;
  // Seeded before the first pick, so the opening tip depends on the start time as well.
  clock.seedRandom(static_cast<std::uint64_t>(clock.wallSeconds()));
  auto tip = Label::create(nextTip(), scene.settings_.text("DEFAULT_FONTNAME"), 22, kTipColour);
  tip->setName("tip");
  tip->setPosition(d.cx, 50);
  // A strong pointer in the action would close a circle, since the scene owns the tip line and the
  // tip line its action, and would keep the scene alive.
  std::weak_ptr<UpdateScene> weak = scene.self();
  // The action belongs to the tip line and dies with it, so the pointer stays valid.
  Label* tipLine = tip.get();
  auto rotate = [weak, tipLine] {
    if (auto s = weak.lock()) tipLine->setString(s->progress_.nextTip());
  };
  tip->runAction(actions::repeatForever(
      actions::sequence({actions::delay(UpdateScene::kTipSeconds), actions::call(rotate)})));
  scene.addChild(tip, 10);
  tipLine_ = tip;

  if (auto band = Sprite::create(textures, kBandImage)) {
    band->setName("band");
    // Stretches the band to the window's width: an image 480 wide in a window of 960 gets a scale
    // of 2.
    band->setScaleX(d.width / band->contentSize().width);
    band->setScaleY(1);
    d.align(*band, Display::BOTTOM_CENTER, d.cx, 0);
    scene.addChild(band, 0);
  }
}

std::string ProgressDisplay::nextTip() {
  if (tips_.empty()) return "";
  // The draw counts from 1, the vector from 0: with five tips, picks 1 to 5 become indexes 0 to 4.
  int pick = scene_.engine_.platform().clock.randomInt(1, static_cast<int>(tips_.size()));
  return tips_[static_cast<std::size_t>(pick - 1)];
}

std::string ProgressDisplay::tip() const { return tipLine_ ? tipLine_->string() : std::string(); }

double ProgressDisplay::downloadSpeed() const { return scene_.updater_.progress().bytesPerSecond; }

// The event name is stored even when no branch handles it. "error" records its text without
// touching the status line, and "progress" with a value of another type changes nothing further.
void ProgressDisplay::_updateHandler(const std::string& event, const StatusValue& value) {
  const std::shared_ptr<Label>& _label = scene_.label_;
  state_ = event;
  if (event == "success") {
    stateValue_ = textOf(value);
    // The status line keeps its last text: a refresh after this would write
    // the speed behind "Enter Game". Its only actions are the refreshes.
    if (_label) _label->stopAllActions();
    scene_.succeedLater();
  } else if (event == "error") {
    stateValue_ = textOf(value);
  } else if (event == "progress") {
    const ProgressValue* p = std::get_if<ProgressValue>(&value);
    if (!p) return;
    // Adds only what is new, as the event carries a running total. Totals of 1000 and 2500 bring
    // speed_ to 2500; if "state" then resets it, a total of 3000 gives 500, because lastSpeed is
    // kept.
    speed_ += p->downloaded - lastSpeed;
    lastSpeed = p->downloaded;
    double ratio = progressRatio(p->downloaded, p->total);
    stateValue_ = percentText(ratio);
    // Uses the speed text of the latest refresh, so the percentage can move on while the speed
    // stands still.
    if (_label) _label->setString(stateValue_ + speedTxt);
    setProgress(ratio);
  } else if (event == "state") {
    stateValue_ = textOf(value);
    if (_label) _label->setString(stateValue_);
    // A zero makes refreshSpeed skip its turn, so no speed is written behind this text until more
    // bytes arrive.
    speed_ = 0;
  } else if (event == "downloadStart") {
    // Both counters restart, so the first "progress" counts its whole total. The label is not
    // written here: with speed_ at 0 the refresh skips too, and the old text stays until another
    // event replaces it.
    speed_ = 0;
    lastSpeed = 0;
    stateValue_ = "0%";
    speedTxt = speedText(downloadSpeed());
    startSpeedRefresh();
  }
}

void ProgressDisplay::startSpeedRefresh() {
  const std::shared_ptr<Label>& _label = scene_.label_;
  // The refresh runs as an action of the label, so without a label there is nothing to start.
  if (!_label) return;
  _label->runAction(actions::repeatForever(
      actions::sequence({actions::delay(UpdateScene::kSpeedRefreshSeconds),
                         actions::call(scene_.bound([](UpdateScene& s) { s.progress_.refreshSpeed(); }))})));
}

void ProgressDisplay::refreshSpeed() {
  const std::shared_ptr<Label>& _label = scene_.label_;
  // Zero means nothing has arrived since the last reset; the line then keeps its text. Otherwise
  // the current status text is written again with a new speed.
  if (speed_ == 0 || !_label) return;
  speedTxt = speedText(downloadSpeed());
  _label->setString(stateValue_ + speedTxt);
}

}  // namespace preflight
