#include "platform/desktop/TerminalDevice.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/Log.h"
#include "platform/ScriptHost.h"
#include "platform/desktop/TerminalDialog.h"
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

TerminalDevice::TerminalDevice(TerminalDeviceOptions options)
    : options_(std::move(options)), identity_(options_.writableDir) {
  if (!options_.defer || !options_.exitProcess) {
    throw std::invalid_argument("TerminalDevice needs a defer and an exitProcess function");
  }
}

TerminalDevice::~TerminalDevice() { *alive_ = false; }

std::ostream& TerminalDevice::diagnostics() {
  return options_.diagnostics ? *options_.diagnostics : std::cerr;
}

void TerminalDevice::showAlert(const AlertRequest& alert, AlertCallback onPress) {
  AlertRequest shown = alert;
  if (shown.buttons.empty()) shown.buttons.push_back("");  // still one button to press
  std::weak_ptr<bool> alive = alive_;
  options_.defer([this, alive, shown = std::move(shown), onPress = std::move(onPress)] {
    auto a = alive.lock();
    if (a && *a) present(shown, onPress);
  });
}

std::unique_ptr<TerminalIo> TerminalDevice::openTerminal() {
  if (options_.in && options_.out) return TerminalIo::overStreams(*options_.in, *options_.out);
  if (options_.useSystemTerminal) return TerminalIo::openSystem();
  return nullptr;
}

void TerminalDevice::present(const AlertRequest& alert, const AlertCallback& onPress) {
  int pressed = 0;
  if (nextAnswer_ < options_.answers.size()) {
    const std::string& label = options_.answers[nextAnswer_++];
    for (std::size_t i = 0; i < alert.buttons.size() && !pressed; ++i) {
      if (alert.buttons[i] == label) pressed = static_cast<int>(i) + 1;
    }
    if (!pressed)
      return unanswerable(alert, "the unattended answer \"" + label + "\" is not one of its buttons");
    diagnostics() << "preflight: dialog \"" << alert.title << "\": pressed \"" << label << "\" (unattended)"
                  << std::endl;
  } else if (auto terminal = openTerminal()) {
    auto answer = askOnTerminal(*terminal, alert);
    if (!answer) return unanswerable(alert, "the terminal's input ended");
    pressed = *answer;
  } else {
    return unanswerable(alert, options_.answers.empty()
                                   ? "there is no terminal to ask and no answer policy"
                                   : "there is no terminal to ask and no unattended answer left");
  }
  if (onPress) onPress(pressed);
}

void TerminalDevice::unanswerable(const AlertRequest& alert, const std::string& why) {
  diagnostics() << "preflight: cannot answer the dialog \"" << alert.title << "\": " << why
                << "; exiting with code " << kExitNoAnswer << std::endl;
  options_.exitProcess(kExitNoAnswer);
}

void TerminalDevice::openURL(const std::string& url) {
  lastUrl_ = url;
  if (!hasScheme(url)) {
    log::printf("device: not opening \"%s\": not an address with a scheme", url.c_str());
    return;
  }
  std::string program = options_.opener;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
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
