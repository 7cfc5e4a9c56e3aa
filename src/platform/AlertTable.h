#pragma once
// Every alert the launcher and the updater raise, in one table: title,
// message and buttons. A pressed button comes back as an index counted from 1;
// pressedButton names it, taking 2 as the second button and any other value as
// the first, as every caller does.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace preflight {

enum class AlertButton { Confirm, Reconnect, Quit, Download, Update, Ignore, Retry };

// The button's label ("Confirm", "Reconnect", ...).
std::string_view labelOf(AlertButton button);

struct AlertEntry {
  std::string_view title;
  std::string_view message;
  std::vector<AlertButton> buttons;  // display order; one or two

  std::vector<std::string> labels() const;
  AlertButton pressedButton(int buttonIndex) const;
  // A callback taking the pressed index that hands onPress the named button.
  // The entry must outlive the callback (the table's entries live for the process).
  std::function<void(int buttonIndex)> namingPresses(std::function<void(AlertButton)> onPress) const;
};

namespace alerts {

// The splash ended without an internet connection: Confirm ends the process.
extern const AlertEntry kOffline;
// The area-list attempts are used up: Reconnect tries again, Quit ends the process.
extern const AlertEntry kAreaListRetry;
// The app must be upgraded: Download opens UPGRADEURL and ends the process.
extern const AlertEntry kForcedUpgrade;
// The app may be upgraded: Update as Download; Ignore goes on with the resources.
extern const AlertEntry kOptionalUpgrade;
// Not on Wi-Fi: Update starts the download, Quit ends the process.
extern const AlertEntry kMobileData;
// Every manifest mirror failed: Reconnect starts a new mirror cycle, Quit ends the process.
extern const AlertEntry kMirrorsFailed;
// Too many download errors in a row: Reconnect restarts the slots, Quit ends the process.
extern const AlertEntry kDownloadErrors;
// A downloaded file could not be written for lack of space: the same buttons.
extern const AlertEntry kStorageFull;
// The update does not fit on the device: Retry checks again, Quit ends the
// process. Its message, with the amounts, is made where it is raised.
extern const AlertEntry kNoSpace;

}  // namespace alerts
}  // namespace preflight
