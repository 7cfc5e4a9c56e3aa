#pragma once
// An alert as a terminal conversation: the title, the message, the buttons
// numbered from 1, and a prompt that asks again until the answer names a button.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/desktop/TerminalIo.h"

namespace preflight {

// The text shown before the prompt.
std::string formatAlert(const AlertRequest& alert);
// The button an answer names, counted from 1: its number, or its label in any
// case; a blank answer names the only button of a one-button alert. nullopt
// when the answer names none.
std::optional<int> parseAnswer(const std::string& answer, const std::vector<std::string>& buttons);
// The button a label names, counted from 1, matched as the prompt matches
// labels: in any case, blanks around it ignored. nullopt when none has it.
std::optional<int> findLabel(const std::string& label, const std::vector<std::string>& buttons);
// The buttons' labels quoted and joined, for a message that lists them.
std::string listButtons(const std::vector<std::string>& buttons);
// The conversation of one alert, read without waiting so the loop goes on
// while the person thinks: the constructor shows the alert and the prompt;
// each poll() reads what has been typed since, asking again after an answer
// that names no button.
class TerminalQuestion {
 public:
  enum class State { Waiting, Answered, Ended };

  TerminalQuestion(std::unique_ptr<TerminalIo> io, AlertRequest alert);
  State poll();
  // The button named, counted from 1; valid once poll() said Answered.
  int answer() const { return answer_; }

 private:
  std::unique_ptr<TerminalIo> io_;
  AlertRequest alert_;
  int answer_ = 0;
};

}  // namespace preflight
