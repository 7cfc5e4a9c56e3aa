/*
 * Works through a queue of alerts as a chain of deferred calls. showAlert() starts the chain if
 * none is running, presentNext() chooses who answers, and answered() or unanswerable() schedules
 * the next presentNext(), which clears open_ once the queue is empty. current_ holds the alert on
 * show in the meantime, and the dialog callbacks and pollTerminal() work on it. Calls that may
 * outlive the device check alive_ first. openURL() stands apart from this: it starts a program and
 * leaves the waiting to a detached thread.
 */
#include "platform/desktop/TerminalDevice.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/Log.h"
#include "platform/ScriptHost.h"
#include "platform/desktop/TerminalIo.h"

extern char** environ;

namespace preflight {
namespace {

// "scheme:" first, as RFC 3986 spells it; so the URL never starts with "-".
bool hasScheme(const std::string& url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (char c : url) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

// identity_ reads options_, not the parameter, which has been moved from by then; this relies on
// options_ being declared before identity_.
TerminalDevice::TerminalDevice(TerminalDeviceOptions options)
    : options_(std::move(options)), identity_(options_.writableDir) {
  if (!options_.defer || !options_.exitProcess) {
    throw std::invalid_argument("TerminalDevice needs a defer and an exitProcess function");
  }
}

TerminalDevice::~TerminalDevice() { *alive_ = false; }

std::ostream& TerminalDevice::diagnostics() {
  beforeOutput();
  return options_.diagnostics ? *options_.diagnostics : std::cerr;
}

void TerminalDevice::whileAlive(std::function<void()> fn, double seconds) {
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [alive, fn = std::move(fn)] {
    auto a = alive.lock();
    if (a && *a) fn();
  };
  // Without a `later` function the delay is dropped and fn goes through defer.
  if (seconds > 0 && options_.later) {
    options_.later(seconds, std::move(guarded));
  } else {
    options_.defer(std::move(guarded));
  }
}

void TerminalDevice::showAlert(const AlertRequest& alert, AlertCallback onPress) {
  Pending p{alert, std::move(onPress)};
  if (p.alert.buttons.empty()) p.alert.buttons.push_back("");  // still one button to press
  queue_.push_back(std::move(p));
  if (open_) return;  // comes up when the one on show is answered
  // Set here and not in presentNext(), so a second showAlert() before the deferred call only
  // queues and does not start a second chain.
  open_ = true;
  whileAlive([this] { presentNext(); });
}

std::unique_ptr<TerminalIo> TerminalDevice::openTerminal() {
  if (options_.in && options_.out) return TerminalIo::overStreams(*options_.in, *options_.out);
  if (options_.useSystemTerminal) return TerminalIo::openSystem();
  return nullptr;
}

void TerminalDevice::presentNext() {
  if (queue_.empty()) {
    open_ = false;
    return;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();
  const AlertRequest& alert = current_.alert;
  // Counted from 1, so 0 doubles as "no answer from the policy" in the tests below.
  int unattended = 0;
  if (nextAnswer_ < options_.answers.size()) {
    const std::string& label = options_.answers[nextAnswer_++];
    // The answer is used up even when it matches no button. findLabel() ignores case and
    // surrounding blanks.
    std::optional<int> named = findLabel(label, alert.buttons);
    if (!named)
      return unanswerable("the unattended answer \"" + label + "\" is not one of its buttons (" +
                          listButtons(alert.buttons) + ")");
    unattended = *named;
    if (!window_ && !picture_) {
      diagnostics() << "preflight: dialog \"" << alert.title << "\": pressed \"" << alert.buttons[*named - 1]
                    << "\" (unattended)" << std::endl;
      return answered(unattended);
    }
  }
  // An unattended answer here has a window or a picture to show the dialog in.
  if (window_ || unattended) {
    WindowDialogs& shown = window_ ? window_ : picture_;
    std::weak_ptr<bool> alive = alive_;
    auto press = shown(alert, [this, alive, unattended](int pressed) {
      auto a = alive.lock();
      if (!a || !*a) return;
      // The range check guards the label lookup for the message; the number goes on to answered()
      // either way.
      if (pressed >= 1 && pressed <= static_cast<int>(current_.alert.buttons.size()))
        diagnostics() << "preflight: dialog \"" << current_.alert.title << "\": pressed \""
                      << current_.alert.buttons[pressed - 1] << "\""
                      << (unattended ? " (unattended)" : " in the window") << std::endl;
      answered(pressed);
    });
    // The policy presses through the function the dialog returned, so its answer takes the same
    // callback as a person's.
    if (unattended && press) whileAlive([press, unattended] { press(unattended); }, kUnattendedShowSeconds);
    return;
  }
  if (auto terminal = openTerminal()) {
    // Has to come first, because the TerminalQuestion constructor writes the alert at once.
    beforeOutput();
    question_ = std::make_unique<TerminalQuestion>(std::move(terminal), alert);
    if (picture_) pictureShown_ = picture_(alert, [](int) {});
    return pollTerminal();
  }
  unanswerable(options_.answers.empty() ? "there is no terminal to ask and no answer policy"
                                        : "there is no terminal to ask and no unattended answer left");
}

// Each Waiting schedules one more poll, about 20 a second at 0.05 s, so one chain of polls runs
// for each question.
void TerminalDevice::pollTerminal() {
  switch (question_->poll()) {
    case TerminalQuestion::State::Waiting:
      return whileAlive([this] { pollTerminal(); }, kTerminalPollSeconds);
    case TerminalQuestion::State::Answered: {
      int pressed = question_->answer();
      // Dropped before the callback runs, so askingOnTerminal() is already false there and the
      // terminal is released; the answer has to be read out first.
      question_.reset();
      closePicture();
      return answered(pressed);
    }
    case TerminalQuestion::State::Ended:
      question_.reset();
      closePicture();
      return unanswerable("the terminal's input ended");
  }
}

void TerminalDevice::answered(int pressed) {
  AlertCallback onPress = std::move(current_.onPress);
  // The next dialog comes up after this one's callback, which may ask for more.
  whileAlive([this] { presentNext(); });
  // open_ is still true, so a showAlert() from the callback only queues, and the presentNext()
  // scheduled above picks it up. onPress is a local, so it does not depend on current_ while it
  // runs.
  if (onPress) onPress(pressed);
}

void TerminalDevice::closePicture() {
  auto press = std::move(pictureShown_);
  // Cleared explicitly, since a moved-from std::function may still hold its target.
  pictureShown_ = nullptr;
  if (press) press(1);  // any button takes it away; its callback does nothing
}

void TerminalDevice::unanswerable(const std::string& why) {
  diagnostics() << "preflight: cannot answer the dialog \"" << current_.alert.title << "\": " << why
                << "; exiting with code " << kExitNoAnswer << std::endl;
  // Scheduled before exitProcess, so the queue still moves on if that function returns.
  whileAlive([this] { presentNext(); });
  options_.exitProcess(kExitNoAnswer);
}

void TerminalDevice::openURL(const std::string& url) {
  lastUrl_ = url;
  if (!hasScheme(url)) {
    log::printf("device: not opening \"%s\": not an address with a scheme", url.c_str());
    return;
  }
  // argv needs writable char pointers, hence the local copies of both strings.
  std::string program = options_.opener;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, which is why rc and not errno goes to strerror.
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::printf("device: cannot start %s: %s", program.c_str(), std::strerror(rc));
    return;
  }
  // The opener may take its time; reap it off the engine thread.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for it: the finished opener stays a zombie until the process ends.
  }
}

}  // namespace preflight
