/*
 * Routes an alert by target platform and brings both routes to one kind of answer, a button number
 * counted from 1. The Android route translates the bridge's text answer into that number; the
 * other passes the device's own number through.
 */
#include "launch/Alert.h"

namespace preflight {
namespace {

void showOnAndroid(NativeBridge& bridge, const std::string& title, const std::string& message,
                   const std::vector<std::string>& labels, AlertCallback callback) {
  BridgeCallback onAnswer = [callback = std::move(callback)](const std::string& answer) {
    // Just two results exist on this route: the second button's answer gives 2, and any other
    // text, even an unexpected one, gives 1.
    if (callback) callback(answer == kAndroidSecondButtonAnswer ? 2 : 1);
  };
  bridge.callStaticMethod(kAndroidAlertClass, kAndroidAlertMethod,
                          {title, message, labels, std::move(onAnswer)}, kAndroidAlertSignature);
}

void showOnDevice(Device& device, const std::string& title, const std::string& message,
                  const std::vector<std::string>& labels, AlertCallback callback) {
  AlertRequest alert{title, message, {}};
  // The device's alert is made with its first button; an empty list still gives it one, unlabelled.
  alert.buttons.push_back(labels.empty() ? std::string() : labels.front());
  // The remaining labels follow in order, so numbers match positions: for "Retry" and "Quit", Quit
  // is button 2.
  if (labels.size() > 1) alert.buttons.insert(alert.buttons.end(), labels.begin() + 1, labels.end());
  // The device thus gets a callable function in every case.
  if (!callback) callback = [](int) {};
  device.showAlert(alert, std::move(callback));
}

}  // namespace

void showAlert(Platform& ports, const std::string& title, const std::string& message,
               const AlertButtons& buttons, AlertCallback callback) {
  if (ports.system.targetPlatform() == TargetPlatform::Android) {
    showOnAndroid(ports.bridge, title, message, buttons.labels, std::move(callback));
  } else {
    showOnDevice(ports.device, title, message, buttons.labels, std::move(callback));
  }
}

}  // namespace preflight
