#pragma once
// The three operations the updater is wired with from outside, set by the
// launch controller before any update starts: the alert (title, message,
// buttons, callback(buttonIndex) counted from 1), the loading scene's delayed
// call and the cancellation of every pending delayed call. Engine thread only.
#include <functional>
#include <string>
#include <vector>

namespace preflight {

struct UpdaterHooks {
  using AlertHook = std::function<void(const std::string& title, const std::string& message,
                                       const std::vector<std::string>& buttons,
                                       std::function<void(int buttonIndex)> callback)>;
  using DelayHook = std::function<void(std::function<void()> fn, double seconds)>;

  AlertHook showAlert;
  DelayHook performWithDelayGlobal;
  std::function<void()> stopAllActions;

  // Throws std::logic_error unless all three are set.
  void requireHooks() const;
};

}  // namespace preflight
