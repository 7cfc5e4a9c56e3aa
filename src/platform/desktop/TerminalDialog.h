#pragma once
// An alert as a terminal conversation: the title, the message, the buttons
// numbered from 1, and a prompt that asks again until the answer names a button.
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
// Shows the alert and reads answers until one names a button; nullopt when the
// input ends first.
std::optional<int> askOnTerminal(TerminalIo& io, const AlertRequest& alert);

}  // namespace preflight
