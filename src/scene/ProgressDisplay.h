#pragma once
// The progress display of the loading scene, driven by the updater's status
// events: the status line's texts, the bar with percentage and speed (built on
// the first progress), the loading tips rotating every 5 s, and the speed
// refreshed every second. It only shows: the version record is written by the
// launch controller. Engine thread only; owned by its UpdateScene.
#include <memory>
#include <string>
#include <vector>

#include "engine/FillBar.h"
#include "engine/Label.h"
#include "updater/StatusEvent.h"

namespace preflight {

class UpdateScene;

class ProgressDisplay {
 public:
  explicit ProgressDisplay(UpdateScene& scene) : scene_(scene) {}

  // ratio from 0 to 1; builds the display on the first call.
  void setProgress(double ratio);
  // A text holding a number; anything else counts as 0.
  void setProgress(const std::string& ratio);
  // One status event.
  void _updateHandler(const std::string& event, const StatusValue& value);

  const std::shared_ptr<FillBar>& barbg() const { return barbg_; }  // null until built
  // Bytes since the last "downloadStart" or "state"; only 0 or not matters.
  double speed() const { return speed_; }
  // The name of the latest status event, and the status text it left ("0%",
  // the percentage, a "state" or "error" text).
  const std::string& lastStatusEvent() const { return state_; }
  const std::string& statusText() const { return stateValue_; }
  // The tip on show; "" before the display is built.
  std::string tip() const;

 private:
  void buildProgressDisplay();
  std::string nextTip();
  void startSpeedRefresh();
  void refreshSpeed();
  double downloadSpeed() const;

  UpdateScene& scene_;
  std::shared_ptr<FillBar> barbg_;
  std::shared_ptr<Label> tipLine_;
  bool progressBuilt_ = false;
  std::vector<std::string> tips_;
  double speed_ = 0;
  double lastSpeed = 0;  // downloaded bytes of the previous "progress"
  std::string speedTxt;  // "(<KB>KB/s)"
  std::string state_;
  std::string stateValue_;
};

}  // namespace preflight
