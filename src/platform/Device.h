#pragma once
// Native device services: alerts, URLs, screen, identity.
#include <functional>
#include <string>
#include <vector>

namespace preflight {

struct AlertRequest {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // button 1 first; at least one entry
};

// Called once, later, on the engine thread, with the pressed button counted from 1.
using AlertCallback = std::function<void(int buttonIndex)>;

class Device {
 public:
  virtual ~Device() = default;
  // Shows the alert and returns at once.
  virtual void showAlert(const AlertRequest& alert, AlertCallback onPress) = 0;
  virtual void openURL(const std::string& url) = 0;
  virtual void setKeepScreenOn(bool on) = 0;
  virtual std::string advertisingId() = 0;
  virtual std::string openUdid() = 0;
  virtual std::string systemVersion() = 0;
  virtual std::string deviceModel() = 0;
};

}  // namespace preflight
