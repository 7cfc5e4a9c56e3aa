/*
 * Translates alert buttons both ways: labels() turns an entry's buttons into the text to show, and
 * pressedButton() turns the index that comes back into an AlertButton. Both read the same buttons
 * vector, so its order decides what is displayed and also what a press means. The table's entries
 * are constants with static lifetime, which lets namingPresses() keep a pointer to one while its
 * alert is open.
 */
#include "platform/AlertTable.h"

namespace preflight {

std::string_view labelOf(AlertButton button) {
  switch (button) {
    case AlertButton::Confirm:
      return "Confirm";
    case AlertButton::Reconnect:
      return "Reconnect";
    case AlertButton::Quit:
      return "Quit";
    case AlertButton::Download:
      return "Download";
    case AlertButton::Update:
      return "Update";
    case AlertButton::Ignore:
      return "Ignore";
    case AlertButton::Retry:
      return "Retry";
  }
  // Reached only by a value that matches no enumerator.
  return "";
}

std::vector<std::string> AlertEntry::labels() const {
  std::vector<std::string> out;
  for (AlertButton b : buttons) out.emplace_back(labelOf(b));
  return out;
}

AlertButton AlertEntry::pressedButton(int buttonIndex) const {
  // The size test keeps a 2 from a one-button alert such as kOffline inside the vector: it yields
  // Confirm. front() needs at least one button.
  if (buttonIndex == 2 && buttons.size() > 1) return buttons[1];
  return buttons.front();
}

std::function<void(int)> AlertEntry::namingPresses(std::function<void(AlertButton)> onPress) const {
  return [this, onPress = std::move(onPress)](int buttonIndex) { onPress(pressedButton(buttonIndex)); };
}

namespace alerts {
namespace {

constexpr std::string_view kConnectionTitle = "Connection to the server is interrupted.";
constexpr std::string_view kUpgradeMessage = "Please Re-download and install the latest version!";

}  // namespace

using enum AlertButton;

// Reordering an entry's buttons changes what a press does: kMobileData maps 1 to Update and 2 to
// Quit.
const AlertEntry kOffline{kConnectionTitle, "Please check your internet connection.", {Confirm}};
const AlertEntry kAreaListRetry{kConnectionTitle, "请检查您的网络连接。\n\n是否重试？", {Reconnect, Quit}};
const AlertEntry kForcedUpgrade{"Update", kUpgradeMessage, {Download}};
const AlertEntry kOptionalUpgrade{"Update", kUpgradeMessage, {Update, Ignore}};
const AlertEntry kMobileData{
    "Update Info", "You are not connected with Wi-Fi. Are sure to download with 4G?", {Update, Quit}};
const AlertEntry kMirrorsFailed{
    "Update Info",
    "Connection to the server is interrupted.Please check your internet connection.",
    {Reconnect, Quit}};
const AlertEntry kDownloadErrors{
    "Update Info", "Resource download error. Please check your internet connection.", {Reconnect, Quit}};
const AlertEntry kStorageFull{"Update Info",
                              "The device's storage is full. Please free some space and press Reconnect.",
                              {Reconnect, Quit}};
const AlertEntry kNoSpace{"Update Info", "", {Retry, Quit}};

}  // namespace alerts
}  // namespace preflight
