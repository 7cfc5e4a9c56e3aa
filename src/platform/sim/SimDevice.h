#pragma once
// A recording device: alerts wait for the test to press a button, and every
// URL opened and keep-screen-on change is kept. Engine thread only.
#include <string>
#include <vector>

#include "platform/Device.h"

namespace preflight::sim {

struct SimAlert {
  AlertRequest request;
  AlertCallback callback;
  bool answered = false;
  int pressed = 0;  // the button index given by press(), 0 until then
};

class SimDevice : public Device {
 public:
  void showAlert(const AlertRequest& alert, AlertCallback onPress) override;
  void openURL(const std::string& url) override { openedUrls_.push_back(url); }
  void setKeepScreenOn(bool on) override {
    keepScreenOn_ = on;
    keepScreenOnCalls_.push_back(on);
  }
  std::string advertisingId() override { return advertisingId_; }
  std::string openUdid() override { return openUdid_; }
  std::string systemVersion() override { return systemVersion_; }
  std::string deviceModel() override { return model_; }

  // Every alert shown, oldest first.
  const std::vector<SimAlert>& alerts() const { return alerts_; }
  // The newest alert not yet answered, or nullptr.
  const SimAlert* pendingAlert() const;
  // Answers the newest unanswered alert: its callback runs now, synchronously,
  // with buttonIndex (counted from 1; not checked against the labels, so a test
  // can send what a misbehaving platform would). False when no alert is pending.
  bool press(int buttonIndex);

  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  bool keepScreenOn() const { return keepScreenOn_; }
  const std::vector<bool>& keepScreenOnCalls() const { return keepScreenOnCalls_; }

  void setAdvertisingId(std::string v) { advertisingId_ = std::move(v); }
  void setOpenUdid(std::string v) { openUdid_ = std::move(v); }
  void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }
  void setDeviceModel(std::string v) { model_ = std::move(v); }

 private:
  std::vector<SimAlert> alerts_;
  std::vector<std::string> openedUrls_;
  bool keepScreenOn_ = false;
  std::vector<bool> keepScreenOnCalls_;
  std::string advertisingId_ = "00000000-0000-4000-8000-00000000idfa";
  std::string openUdid_ = "0123456789abcdef0123456789abcdef01234567";
  std::string systemVersion_ = "13";
  std::string model_ = "SimPhone";
};

}  // namespace preflight::sim
