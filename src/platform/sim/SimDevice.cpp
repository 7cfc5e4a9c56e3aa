#include "platform/sim/SimDevice.h"

namespace preflight::sim {

void SimDevice::showAlert(const AlertRequest& alert, AlertCallback onPress) {
  alerts_.push_back(SimAlert{alert, std::move(onPress), false, 0});
}

const SimAlert* SimDevice::pendingAlert() const {
  for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
    if (!it->answered) return &*it;
  }
  return nullptr;
}

bool SimDevice::press(int buttonIndex) {
  for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
    if (it->answered) continue;
    it->answered = true;
    it->pressed = buttonIndex;
    // Moved out before the call: the callback may raise a new alert, which can
    // grow alerts_ and move the entry.
    AlertCallback cb = std::move(it->callback);
    if (cb) cb(buttonIndex);
    return true;
  }
  return false;
}

}  // namespace preflight::sim
