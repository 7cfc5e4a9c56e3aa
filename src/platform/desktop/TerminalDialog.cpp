/*
 * Turns an alert into text and a typed line back into a button number counted from 1.
 * TerminalQuestion writes the alert and prompt when built, through the TerminalIo it owns; each
 * poll() then hands whole lines to parseAnswer(), which tries a number first and otherwise falls
 * back on findLabel().
 */
#include "platform/desktop/TerminalDialog.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace preflight {
namespace {

std::string trim(const std::string& s) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(s.begin(), s.end(), blank);
  // The reverse search yields one past the last non-blank. For a string of blanks b is the end and
  // e the beginning, so the test below gives "".
  auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
  return b < e ? std::string(b, e) : std::string();
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string formatAlert(const AlertRequest& alert) {
  std::string text = "\n== " + alert.title + " ==\n";
  if (!alert.message.empty()) text += alert.message + "\n";
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    text += "  " + std::to_string(i + 1) + ") " + alert.buttons[i] + "\n";
  }
  return text;
}

std::optional<int> parseAnswer(const std::string& answer, const std::vector<std::string>& buttons) {
  std::string a = trim(answer);
  int count = static_cast<int>(buttons.size());
  if (a.empty()) return count == 1 ? std::optional(1) : std::nullopt;
  int n = 0;
  auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), n);
  // Only an answer that is a number throughout counts as one. With three buttons "2" gives 2 and
  // "7" gives nullopt without trying the labels, while "2nd" or a number too large for int is
  // looked up as a label.
  if (ec == std::errc() && end == a.data() + a.size()) {
    return n >= 1 && n <= count ? std::optional(n) : std::nullopt;
  }
  return findLabel(a, buttons);
}

std::optional<int> findLabel(const std::string& label, const std::vector<std::string>& buttons) {
  std::string a = trim(label);
  // The first match wins, so of "OK" and "ok" the answer is 1.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (equalsNoCase(a, trim(buttons[i]))) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

std::string listButtons(const std::vector<std::string>& buttons) {
  std::string text;
  for (const auto& b : buttons) text += (text.empty() ? "\"" : ", \"") + b + "\"";
  return text;
}

namespace {

std::string promptFor(const AlertRequest& alert) {
  return "Answer [1-" + std::to_string(alert.buttons.size()) + "]: ";
}

}  // namespace

TerminalQuestion::TerminalQuestion(std::unique_ptr<TerminalIo> io, AlertRequest alert)
    : io_(std::move(io)), alert_(std::move(alert)) {
  io_->write(formatAlert(alert_));
  io_->write(promptFor(alert_));
}

TerminalQuestion::State TerminalQuestion::poll() {
  // Goes through all lines already typed, prompting again after each wrong one, but leaves those
  // after a valid answer unread.
  for (;;) {
    std::string line;
    switch (io_->pollLine(line)) {
      case TerminalIo::Poll::Waiting:
        return State::Waiting;
      case TerminalIo::Poll::Ended:
        // Ends the prompt's line, so later output starts on its own.
        io_->write("\n");
        return State::Ended;
      case TerminalIo::Poll::Line:
        break;
    }
    if (auto pressed = parseAnswer(line, alert_.buttons)) {
      answer_ = *pressed;
      return State::Answered;
    }
    io_->write("Please answer with a number from 1 to " + std::to_string(alert_.buttons.size()) + ".\n");
    io_->write(promptFor(alert_));
  }
}

}  // namespace preflight
