#pragma once
// The version check of a launch controller: the app version gate (the upgrade
// alert on a mismatch), then the resource version tags, which lead to an
// update (after asking when the device is not on Wi-Fi), the second package,
// or straight to the hand-over. Engine thread only; owned by its UpdateApp.
#include <optional>
#include <string>

#include "updater/StatusEvent.h"

namespace preflight {

class UpdateApp;

class VersionCheck {
 public:
  static constexpr const char* kUpgradeTitle = "Update";
  static constexpr const char* kUpgradeMessage = "Please Re-download and install the latest version!";
  static constexpr const char* kMobileDataTitle = "Update Info";
  static constexpr const char* kMobileDataMessage =
      "You are not connected with Wi-Fi. Are sure to download with 4G?";

  explicit VersionCheck(UpdateApp& app) : app_(app) {}

  // The app version gate and the resource version check.
  void checkUpdate();
  // Starts the regular update with the loading scene's status handler.
  void startUpdate();

 private:
  void showUpgradeAlert(bool forced, std::optional<std::string> remoteTag);
  void checkResources(const std::optional<std::string>& remoteTag);
  void openUpgradePage();
  // The loading scene's status handler, behind the version record on "success".
  StatusHandler statusHandler();

  UpdateApp& app_;
};

}  // namespace preflight
