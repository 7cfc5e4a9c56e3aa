#pragma once
// Device for a desktop run without native dialogs: alerts are asked in the
// program's window or on the terminal, or answered by an answer policy in
// unattended runs.
//
// showAlert() returns at once; the dialog and its callback run later from the
// `defer` function (the app wires it to a zero-delay call on the engine), so no
// caller is re-entered. Nothing waits: while a dialog is open the engine's
// loop runs on (frames, timers, transfers), and the answer arrives through it.
// Dialogs come up one at a time, in the order they were asked for. For each
// alert, in this order:
//   1. the next answer of the policy, a button label (exact text). A label that
//      is not among the buttons is an error: the alert is unanswerable. With a
//      window open the dialog shows there for kUnattendedShowSeconds first;
//   2. the window's dialogs, when a window is open (setWindowDialogs); the
//      terminal is not asked then. Without a window, dialogs given with
//      setPictureDialogs (a picture nobody can press, such as recorded frames)
//      show each alert while 1 or 3 answers it, the policy's answers after
//      kUnattendedShowSeconds as with a window;
//   3. the terminal, until an answer names a button: what has been typed is
//      read every kTerminalPollSeconds through `later`, without waiting; the
//      end of its input makes the alert unanswerable;
//   4. with none of these, the alert is unanswerable.
// An unanswerable alert prints why on the diagnostics stream and ends the
// process through `exitProcess` with kExitNoAnswer (4); its callback never runs.
//
// openURL() starts the system's opener with the URL as its one argument
// (posix_spawnp, no shell); only a URL with a scheme is passed on, so none can
// be read as an option. Keep-screen-on is only recorded.
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/desktop/DeviceIds.h"
#include "platform/desktop/TerminalDialog.h"

namespace preflight {

struct TerminalDeviceOptions {
  std::string writableDir;           // where the identifiers are kept
  std::vector<std::string> answers;  // the answer policy: labels to press in turn
  // Runs a function later on the engine thread. Required.
  std::function<void(std::function<void()>)> defer;
  // Runs a function on the engine thread after about that many seconds;
  // defer is used when this is empty.
  std::function<void(double seconds, std::function<void()>)> later;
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
  // Shows an alert in a window and answers later, once, with the button from
  // 1. Returns a function that presses a button of it, as the person would.
  using WindowDialogs =
      std::function<std::function<void(int)>(const AlertRequest& alert, AlertCallback onPress)>;
  static constexpr double kTerminalPollSeconds = 0.05;
  // How long a window shows a dialog that the answer policy answers, so that
  // whoever watches (or the recorded frames) sees what was asked.
  static constexpr double kUnattendedShowSeconds = 1.0;

  // Throws std::invalid_argument without defer or exitProcess.
  explicit TerminalDevice(TerminalDeviceOptions options);
  ~TerminalDevice() override;

  void showAlert(const AlertRequest& alert, AlertCallback onPress) override;
  void openURL(const std::string& url) override;
  // Empty: no window (any more).
  void setWindowDialogs(WindowDialogs dialogs) { window_ = std::move(dialogs); }
  void setPictureDialogs(WindowDialogs dialogs) { picture_ = std::move(dialogs); }
  // Runs before the device writes to the terminal or to its diagnostics
  // stream (a dialog, a line about an answer), so that a line drawn in place
  // there can be taken away first. Empty: nothing runs.
  void setBeforeOutput(std::function<void()> fn) { beforeOutput_ = std::move(fn); }
  // True while a dialog waits for an answer on the terminal.
  bool askingOnTerminal() const { return question_ != nullptr; }
  void setKeepScreenOn(bool on) override { keepScreenOn_ = on; }
  std::string advertisingId() override { return identity_.advertisingId(); }
  std::string openUdid() override { return identity_.openUdid(); }
  std::string systemVersion() override { return DeviceIds::systemVersion(); }
  std::string deviceModel() override { return DeviceIds::deviceModel(); }

  const std::string& lastUrl() const { return lastUrl_; }
  bool keepScreenOn() const { return keepScreenOn_; }
  std::size_t answersLeft() const { return options_.answers.size() - nextAnswer_; }

 private:
  struct Pending {
    AlertRequest alert;
    AlertCallback onPress;
  };
  // Runs fn later unless the device has gone by then.
  void whileAlive(std::function<void()> fn, double seconds = 0);
  void presentNext();
  void pollTerminal();
  void answered(int pressed);
  // Takes the picture's copy of the terminal's question away.
  void closePicture();
  std::unique_ptr<TerminalIo> openTerminal();
  void unanswerable(const std::string& why);
  // The diagnostics stream, after beforeOutput.
  std::ostream& diagnostics();
  void beforeOutput() const {
    if (beforeOutput_) beforeOutput_();
  }

  TerminalDeviceOptions options_;
  WindowDialogs window_;
  WindowDialogs picture_;
  std::function<void()> beforeOutput_;
  std::function<void(int)> pictureShown_;  // presses the picture's copy of the question on the terminal
  std::deque<Pending> queue_;
  bool open_ = false;  // a dialog is up or about to come up
  Pending current_;
  std::unique_ptr<TerminalQuestion> question_;
  std::size_t nextAnswer_ = 0;
  DeviceIds identity_;
  std::string lastUrl_;
  bool keepScreenOn_ = false;
  // Deferred dialogs check this, so none runs after the device is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace preflight
