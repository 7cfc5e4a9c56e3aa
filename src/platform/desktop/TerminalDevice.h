#pragma once
// Device for a desktop run without native dialogs: alerts are asked on the
// terminal, or answered by an answer policy in unattended runs.
//
// showAlert() returns at once; the dialog and its callback run later from the
// `defer` function (the app wires it to a zero-delay call on the engine), so no
// caller is re-entered. Asking on the terminal blocks the engine thread until
// the person answers, as a modal dialog would. For each alert, in this order:
//   1. the next answer of the policy, a button label (exact text). A label that
//      is not among the buttons is an error: the alert is unanswerable;
//   2. the terminal, until an answer names a button; the end of its input makes
//      the alert unanswerable;
//   3. with neither, the alert is unanswerable.
// An unanswerable alert prints why on the diagnostics stream and ends the
// process through `exitProcess` with kExitNoAnswer (4); its callback never runs.
//
// openURL() starts the system's opener with the URL as its one argument
// (posix_spawnp, no shell); only a URL with a scheme is passed on, so none can
// be read as an option. Keep-screen-on is only recorded.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/desktop/DeviceIds.h"

namespace preflight {

class TerminalIo;

struct TerminalDeviceOptions {
  std::string writableDir;           // where the identifiers are kept
  std::vector<std::string> answers;  // the answer policy: labels to press in turn
  // Runs a function later on the engine thread. Required.
  std::function<void(std::function<void()>)> defer;
  // Ends the process with a code. Required.
  std::function<void(int code)> exitProcess;
  // The terminal: the system's (when there is one) unless streams are given;
  // useSystemTerminal false means no terminal at all.
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  bool useSystemTerminal = true;
  std::ostream* diagnostics = nullptr;  // messages about answers; standard error when null
  std::string opener = "xdg-open";
};

class TerminalDevice : public Device {
 public:
  // Throws std::invalid_argument without defer or exitProcess.
  explicit TerminalDevice(TerminalDeviceOptions options);
  ~TerminalDevice() override;

  void showAlert(const AlertRequest& alert, AlertCallback onPress) override;
  void openURL(const std::string& url) override;
  void setKeepScreenOn(bool on) override { keepScreenOn_ = on; }
  std::string advertisingId() override { return identity_.advertisingId(); }
  std::string openUdid() override { return identity_.openUdid(); }
  std::string systemVersion() override { return DeviceIds::systemVersion(); }
  std::string deviceModel() override { return DeviceIds::deviceModel(); }

  const std::string& lastUrl() const { return lastUrl_; }
  bool keepScreenOn() const { return keepScreenOn_; }
  std::size_t answersLeft() const { return options_.answers.size() - nextAnswer_; }

 private:
  void present(const AlertRequest& alert, const AlertCallback& onPress);
  std::unique_ptr<TerminalIo> openTerminal();
  void unanswerable(const AlertRequest& alert, const std::string& why);
  std::ostream& diagnostics();

  TerminalDeviceOptions options_;
  std::size_t nextAnswer_ = 0;
  DeviceIds identity_;
  std::string lastUrl_;
  bool keepScreenOn_ = false;
  // Deferred dialogs check this, so none runs after the device is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace preflight
