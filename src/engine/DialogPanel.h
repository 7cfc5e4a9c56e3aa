#pragma once
// An alert drawn by the system over the game, in the loading screen's look: the
// screen dimmed, a rounded night-blue panel with a gold rim, the title, the
// message (wrapped to the panel; "\n" breaks a line, so "\n\n" leaves a blank
// one) and one button per label in a row, the first in gold, the others in
// the panel's colours. Engine thread only.
//
// open() puts the panel on the director's overlay and makes it modal, so the
// game's own listeners hear nothing while it is up; the engine's loop, its
// timers and transfers run on. It answers once, with the button counted from 1:
//   a tap (or click) that begins and ends on a button;
//   the number keys 1 to 9, for the buttons of those numbers;
//   Enter for the first button, Escape for the last.
// Then it leaves the overlay, input goes back to the game, and onAnswer runs.
//
// The layout follows the part of the design area on screen: when the window's
// size or the design size changes, the next frame lays it out again.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/Node.h"
#include "platform/Device.h"

namespace preflight {

class Director;
class EventDispatcher;
class Scheduler;

class DialogPanel : public Node {
 public:
  // alert.buttons holds at least one label (an empty list gets one, unlabelled).
  static std::shared_ptr<DialogPanel> open(Director& director, EventDispatcher& events, Scheduler& scheduler,
                                           AlertRequest alert, std::function<void(int button)> onAnswer);
  ~DialogPanel() override;

  const AlertRequest& alert() const { return alert_; }
  // In design units, as the overlay draws them; button counts from 1.
  Rect panelRect() const { return panel_; }
  Rect buttonRect(int button) const;
  // The message as laid out, one entry per line ("" for a blank line).
  const std::vector<std::string>& messageLines() const { return lines_; }
  bool answered() const { return answered_; }
  // Answers as a press of that button would; ignored once answered or out of range.
  void press(int button);

  // Splits text into lines no wider than width (design units) at fontSize,
  // by Label's estimate: at blanks where there are some, anywhere in a run
  // without (such as Chinese text). "\n" always breaks.
  static std::vector<std::string> wrap(const std::string& text, double fontSize, double width);

  const char* kindName() const override { return "DialogPanel"; }

 private:
  DialogPanel(Director& director, Scheduler& scheduler, AlertRequest alert,
              std::function<void(int)> onAnswer);
  void layout(Rect visible);
  int buttonAt(Vec2 point) const;
  void showPressed(int button);
  void onTouches(TouchPhase phase, const std::vector<Touch>& touches);
  void onKey(const KeyPress& key);

  Director& director_;
  Scheduler& scheduler_;
  AlertRequest alert_;
  std::function<void(int)> onAnswer_;
  bool answered_ = false;
  Rect laidOutFor_{-1, -1, -1, -1};
  Rect panel_;
  std::vector<Rect> buttons_;
  std::vector<std::shared_ptr<Node>> buttonNodes_;
  std::vector<std::string> lines_;
  int pressed_ = 0;  // the button held down, 0 for none
  std::uint64_t ticker_ = 0;
};

}  // namespace preflight
