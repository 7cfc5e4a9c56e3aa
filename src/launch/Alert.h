#pragma once
// The one way the launcher puts a question to the user: a native alert with a
// title, a message and one or more buttons. On Android it goes through the
// native bridge to the app's Java side; everywhere else through the device's
// own alert. Shows the alert and returns at once; the callback runs later, on
// the engine thread, with the pressed button counted from 1. Callers treat 2
// as the second label and any other value as the first.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/AndroidAlertBridge.h"
#include "platform/Platform.h"
#include "settings/Value.h"

namespace preflight {

// The button labels in display order: a list, or a single label.
struct AlertButtons {
  std::vector<std::string> labels;

  AlertButtons(std::vector<std::string> list) : labels(std::move(list)) {}
  AlertButtons(std::initializer_list<std::string> list) : labels(list) {}
  AlertButtons(std::string label) : labels{std::move(label)} {}
  AlertButtons(const char* label) : labels{label} {}
  // A setting: a list of texts as it is; anything else as one label, its text.
  AlertButtons(const Value& v) : labels(v.isList() ? v.asList() : std::vector<std::string>{v.toText()}) {}
};

// A callback left empty is never called on Android and replaced by one that
// does nothing elsewhere. Nothing is reported back: what the bridge returns is
// not looked at.
void showAlert(Platform& ports, const std::string& title, const std::string& message,
               const AlertButtons& buttons, AlertCallback callback = nullptr);

}  // namespace preflight
