/*
 * Builds a modal alert from nodes on the director's overlay and reports a single answer. open()
 * ties touches, keys and a frame ticker to the panel; the ticker calls layout, which rebuilds the
 * children only when the visible area has changed. Touches go through buttonAt and showPressed,
 * keys map straight to a button number, and both end in press, which takes the panel down before
 * it calls back. The local helpers draw the rounded textures and wrap text by Label's estimated
 * widths.
 */
#include "engine/DialogPanel.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/LayerColor.h"
#include "engine/NineSliceSprite.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrame.h"

namespace preflight {
namespace {

// The look, in design units: the loading screen's night sky and its gold logo.
constexpr Color4B kDim{8, 6, 20, 150};
constexpr double kMaxPanelWidth = 620;
constexpr double kScreenMargin = 40;
constexpr double kPadding = 30;
constexpr double kTitleSize = 28;
constexpr double kMessageSize = 20;
constexpr double kButtonTextSize = 22;
constexpr double kButtonHeight = 54;
constexpr double kButtonMaxWidth = 220;
constexpr double kButtonGap = 18;
constexpr Color3B kTitleColor{255, 204, 112};
constexpr Color3B kMessageColor{236, 230, 246};
constexpr Color3B kFirstButtonText{58, 30, 8};
constexpr Color3B kOtherButtonText{240, 232, 255};
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Look {
  // In texture pixels. size must exceed 2 * (radius + 2), the two fixed borders of the nine
  // slices, or no middle is left to stretch: 64 with radius 18 leaves 24.
  int size, radius, rim;
  Color4B rimColor, top, bottom;
};
constexpr Look kPanelLook{64, 18, 3, {214, 162, 84, 255}, {56, 42, 96, 248}, {28, 20, 52, 248}};
constexpr Look kFirstButtonLook{48, 14, 2, {255, 232, 170, 255}, {255, 200, 96, 255}, {220, 128, 40, 255}};
constexpr Look kOtherButtonLook{48, 14, 2, {150, 128, 200, 255}, {92, 72, 140, 255}, {58, 42, 96, 255}};

// t runs from 0 (all a) to 1 (all b); mix(56, 28, 0.5) is 42.
std::uint8_t mix(std::uint8_t a, std::uint8_t b, double t) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

// A rounded rectangle with a rim and a top-to-bottom gradient, edges smoothed
// over one pixel: stretched in nine slices, it keeps its corners at any size.
std::shared_ptr<SpriteFrame> roundedFrame(const char* name, const Look& look) {
  Image img;
  img.width = img.height = look.size;
  img.rgba.assign(static_cast<std::size_t>(look.size) * look.size * 4, '\0');
  const double r = look.radius, half = look.size / 2.0;
  for (int y = 0; y < look.size; ++y) {
    for (int x = 0; x < look.size; ++x) {
      // Distance outside the rounded rectangle (negative inside).
      double qx = std::abs(x + 0.5 - half) - (half - r), qy = std::abs(y + 0.5 - half) - (half - r);
      // For size 64 and radius 18, the leftmost pixel halfway down has qx 17.5 and a negative qy,
      // so outside is -0.5 and it is fully covered. The corner pixel has 17.5 on both axes, so
      // outside is about 6.7 and it is clear.
      double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
      double cover = std::clamp(0.5 - outside, 0.0, 1.0);
      // With a rim of 3 this is 1 down to outside = -2.5 and 0 from -3.5 inwards, so a straight
      // edge gets a rim of exactly three pixels.
      double inRim = std::clamp(outside + look.rim + 0.5, 0.0, 1.0);  // 1 on the rim, 0 inside it
      double t = (y + 0.5) / look.size;
      Color4B fill{mix(look.top.r, look.bottom.r, t), mix(look.top.g, look.bottom.g, t),
                   mix(look.top.b, look.bottom.b, t), mix(look.top.a, look.bottom.a, t)};
      auto* p = reinterpret_cast<std::uint8_t*>(&img.rgba[(static_cast<std::size_t>(y) * look.size + x) * 4]);
      p[0] = mix(fill.r, look.rimColor.r, inRim);
      p[1] = mix(fill.g, look.rimColor.g, inRim);
      p[2] = mix(fill.b, look.rimColor.b, inRim);
      p[3] = static_cast<std::uint8_t>(std::lround(mix(fill.a, look.rimColor.a, inRim) * cover));
    }
  }
  return SpriteFrame::fromTexture(std::make_shared<Texture>(name, "", std::move(img)), name);
}

std::shared_ptr<NineSliceSprite> rounded(const char* name, const Look& look, Rect box) {
  // One texture per look for the process: they never change.
  static std::shared_ptr<SpriteFrame> panel = roundedFrame("dialog/panel", kPanelLook);
  static std::shared_ptr<SpriteFrame> first = roundedFrame("dialog/button", kFirstButtonLook);
  static std::shared_ptr<SpriteFrame> other = roundedFrame("dialog/button-other", kOtherButtonLook);
  // Looks are told apart by address, so pass one of the three constants itself: a copy would get
  // the texture of the other buttons.
  const auto& frame = &look == &kPanelLook ? panel : &look == &kFirstButtonLook ? first : other;
  // Two pixels past the radius keep the curved corners out of the stretched middle.
  double inset = look.radius + 2;
  auto sprite = NineSliceSprite::createWithSpriteFrame(
      frame, {inset, inset, look.size - 2 * inset, look.size - 2 * inset});
  sprite->setName(name);
  sprite->setPreferredSize({box.width, box.height});
  sprite->setPosition(box.x + box.width / 2, box.y + box.height / 2);
  return sprite;
}

// UTF-8 code points as byte strings; a broken sequence counts byte by byte.
std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

double widthOf(const std::string& text, double fontSize) { return Label::estimateSize(text, fontSize).width; }

// Appends the lines of one paragraph, which holds no newline, to out. Words are added greedily
// together with the blanks after them, and flush strips the blanks left at a line's end.
void wrapParagraph(const std::string& text, double fontSize, double width, std::vector<std::string>& out) {
  std::string line;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
    line.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    // The next word with the blanks after it.
    std::size_t end = text.find(' ', i);
    end = end == std::string::npos ? text.size() : text.find_first_not_of(' ', end);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end;
    // Trailing blanks don't count towards the width, since flush drops them if the line ends here;
    // a word that just fits stays on the line.
    std::string trimmed = word.substr(0, word.find_last_not_of(' ') + 1);
    if (widthOf(line + trimmed, fontSize) <= width) {
      line += word;
      continue;
    }
    if (!line.empty()) flush();
    if (widthOf(trimmed, fontSize) <= width) {
      line = word;
      continue;
    }
    // A run too long for a line breaks between code points.
    for (const std::string& cp : codePoints(word)) {
      // The test for an empty line lets a code point wider than width stand alone instead of
      // pushing an empty line before it. What remains stays in line, so the next word can join it.
      if (!line.empty() && widthOf(line + cp, fontSize) > width) flush();
      line += cp;
    }
  }
  // An empty paragraph still gives one empty line, which is how a blank line survives wrapping.
  if (!line.empty() || out.empty() || text.empty()) flush();
}

}  // namespace

std::vector<std::string> DialogPanel::wrap(const std::string& text, double fontSize, double width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    // The text "a\n\nb" gives the lines "a", "" and "b"; a newline at the very end adds an empty
    // line as well.
    wrapParagraph(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start), fontSize,
                  width, lines);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

DialogPanel::DialogPanel(Director& director, Scheduler& scheduler, AlertRequest alert,
                         std::function<void(int)> onAnswer)
    : director_(director), scheduler_(scheduler), alert_(std::move(alert)), onAnswer_(std::move(onAnswer)) {
  // layout divides by the number of buttons, and Enter and Escape need one to press.
  if (alert_.buttons.empty()) alert_.buttons.push_back("");
}

// A panel destroyed unanswered removes its ticker and never calls onAnswer_; after press, ticker_
// is 0 and nothing is left to remove. The scheduler must outlive the panel.
DialogPanel::~DialogPanel() {
  if (ticker_) scheduler_.removeFrameTicker(ticker_);
}

std::shared_ptr<DialogPanel> DialogPanel::open(Director& director, EventDispatcher& events,
                                               Scheduler& scheduler, AlertRequest alert,
                                               std::function<void(int)> onAnswer) {
  std::shared_ptr<DialogPanel> panel(
      new DialogPanel(director, scheduler, std::move(alert), std::move(onAnswer)));
  panel->setName("dialog");
  panel->layout(director.visibleRect());
  // The callbacks hold the panel weakly: an owning ticker would keep it alive, and the ticker is
  // removed only by press or the destructor.
  std::weak_ptr<DialogPanel> weak = panel;
  auto touches = [weak](TouchPhase phase) {
    return [weak, phase](const std::vector<Touch>& t) {
      if (auto p = weak.lock()) p->onTouches(phase, t);
    };
  };
  events.addTouchListener(panel, {touches(TouchPhase::Began), touches(TouchPhase::Moved),
                                  touches(TouchPhase::Ended), touches(TouchPhase::Cancelled)});
  events.addKeyListener(panel, [weak](const KeyPress& key) {
    if (auto p = weak.lock()) p->onKey(key);
  });
  panel->ticker_ = scheduler.addFrameTicker([weak](double) {
    if (auto p = weak.lock()) p->layout(p->director_.visibleRect());
  });
  director.overlay()->addChild(panel);
  events.setModal(panel);
  return panel;
}

Rect DialogPanel::buttonRect(int button) const {
  return button >= 1 && button <= static_cast<int>(buttons_.size()) ? buttons_[button - 1] : Rect{};
}

void DialogPanel::layout(Rect visible) {
  // The ticker calls this every frame, so an unchanged area must not rebuild the nodes.
  // laidOutFor_ starts with negative sizes so that the first call does build.
  if (visible == laidOutFor_) return;
  laidOutFor_ = visible;
  removeAllChildren();
  buttonNodes_.clear();
  buttons_.clear();

  addChild(LayerColor::create(kDim, {visible.width, visible.height}));
  children().back()->setPosition(visible.x, visible.y);

  const double width = std::min(kMaxPanelWidth, visible.width - 2 * kScreenMargin);
  const double inner = width - 2 * kPadding;
  lines_ = wrap(alert_.message, kMessageSize, inner);
  std::vector<std::string> titleLines = wrap(alert_.title, kTitleSize, inner);
  const double titleH = Label::estimateSize("X", kTitleSize).height * titleLines.size();
  const double lineH = Label::estimateSize("X", kMessageSize).height;
  // An empty message still wraps to one line, so its height is set to 0 here; an empty title keeps
  // the height of one line.
  const double messageH = alert_.message.empty() ? 0 : lineH * lines_.size();
  // From the top: padding, title, 16, the rule of 2, 18, message, 28, buttons, padding. The steps
  // of y below use the same figures, so change both together.
  const double height = kPadding + titleH + 16 + 2 + 18 + messageH + 28 + kButtonHeight + kPadding;
  panel_ = {visible.x + (visible.width - width) / 2, visible.y + (visible.height - height) / 2, width,
            height};

  // A soft shadow below the panel, then the panel.
  auto shadow = rounded("shadow", kPanelLook, {panel_.x + 4, panel_.y - 8, width, height});
  shadow->setColor({0, 0, 0});
  shadow->setOpacity(110);
  addChild(shadow);
  addChild(rounded("panel", kPanelLook, panel_));

  double y = panel_.maxY() - kPadding;
  std::string titleText;
  for (std::size_t i = 0; i < titleLines.size(); ++i) titleText += (i ? "\n" : "") + titleLines[i];
  auto title = Label::create(titleText, kBoldFont, kTitleSize, kTitleColor);
  title->setAnchorPoint({0.5, 1});
  title->setPosition(panel_.x + width / 2, y);
  addChild(title);
  y -= titleH + 16;

  // A thin gold rule under the title.
  auto rule = LayerColor::create({214, 162, 84, 110}, {inner, 2});
  rule->setPosition(panel_.x + kPadding, y - 2);
  addChild(rule);
  y -= 2 + 18;

  if (!alert_.message.empty()) {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) text += (i ? "\n" : "") + lines_[i];
    auto message = Label::create(text, "", kMessageSize, kMessageColor);
    message->setAnchorPoint({0.5, 1});
    message->setPosition(panel_.x + width / 2, y);
    addChild(message);
    y -= messageH;
  }

  const int count = static_cast<int>(alert_.buttons.size());
  // On a panel 620 wide, inner is 560: two buttons could have 271 each but are capped at 220,
  // giving a centred row of 458, while three share the space at about 174.7 each.
  const double bw = std::min(kButtonMaxWidth, (inner - (count - 1) * kButtonGap) / count);
  const double rowW = count * bw + (count - 1) * kButtonGap;
  const double by = panel_.y + kPadding;
  for (int i = 0; i < count; ++i) {
    Rect box{panel_.x + (width - rowW) / 2 + i * (bw + kButtonGap), by, bw, kButtonHeight};
    buttons_.push_back(box);
    auto button = rounded("button", i == 0 ? kFirstButtonLook : kOtherButtonLook, box);
    auto label = Label::create(alert_.buttons[i], kBoldFont, kButtonTextSize,
                               i == 0 ? kFirstButtonText : kOtherButtonText);
    label->setPosition(box.width / 2, box.height / 2);
    button->addChild(label);
    addChild(button);
    buttonNodes_.push_back(button);
  }
  // The button nodes are new, so the one held down needs its tint again; otherwise a resize during
  // a press would lose it.
  showPressed(pressed_);
}

int DialogPanel::buttonAt(Vec2 p) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const Rect& b = buttons_[i];
    if (p.x >= b.x && p.x < b.maxX() && p.y >= b.y && p.y < b.maxY()) return static_cast<int>(i) + 1;
  }
  return 0;
}

void DialogPanel::showPressed(int button) {
  pressed_ = button;
  for (std::size_t i = 0; i < buttonNodes_.size(); ++i) {
    bool down = static_cast<int>(i) + 1 == button;
    buttonNodes_[i]->setColor(down ? Color3B{190, 180, 200} : Color3B{255, 255, 255});
  }
}

void DialogPanel::onTouches(TouchPhase phase, const std::vector<Touch>& touches) {
  if (touches.empty() || answered_) return;
  int over = buttonAt(touches.front().location);
  switch (phase) {
    case TouchPhase::Began:
      showPressed(over);
      break;
    case TouchPhase::Moved:
      // Sliding off lets go for good: pressed_ becomes 0, so coming back to the button doesn't
      // press it again and lifting there answers nothing.
      if (pressed_ && over != pressed_) showPressed(0);
      break;
    case TouchPhase::Ended: {
      // Read before showPressed(0) clears it, because the answer depends on lifting over the same
      // button that was held.
      int held = pressed_;
      showPressed(0);
      if (held && over == held) press(held);
      break;
    }
    case TouchPhase::Cancelled:
      showPressed(0);
      break;
  }
}

void DialogPanel::onKey(const KeyPress& key) {
  const int count = static_cast<int>(alert_.buttons.size());
  // With a single button Enter and Escape give the same answer. press ignores digits without a
  // button, such as 0, or 3 when there are two.
  if (key.key == Key::Enter) press(1);
  if (key.key == Key::Escape) press(count);
  if (key.key == Key::Digit) press(key.digit);
}

void DialogPanel::press(int button) {
  if (answered_ || button < 1 || button > static_cast<int>(alert_.buttons.size())) return;
  answered_ = true;
  if (ticker_) scheduler_.removeFrameTicker(ticker_);
  ticker_ = 0;
  // Held: leaving the overlay may drop the last other reference.
  auto self = shared_from_this();
  removeFromParent();
  // Moved out so that the panel gives up the callback and what it captured. It runs last, when the
  // panel has already left the overlay.
  auto answer = std::move(onAnswer_);
  if (answer) answer(button);
}

}  // namespace preflight
