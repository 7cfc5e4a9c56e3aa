#pragma once
// The version check of a launch controller: the app version gate (the upgrade
// alert on a mismatch), then the resource version tags, which lead to an
// update (after asking when the device is not on Wi-Fi), the second package,
// or straight to the hand-over. Engine thread only; owned by its UpdateApp.
#include <optional>
#include <string>

#include "platform/AlertTable.h"
#include "updater/StatusEvent.h"

namespace preflight {

class UpdateApp;

class VersionCheck {
 public:
  explicit VersionCheck(UpdateApp& app) : app_(app) {}

  // The app version gate and the resource version check.
  void checkUpdate();
  // Starts the regular update with the loading scene's status handler.
  void startUpdate();

 private:
  // The forced or the optional upgrade alert.
  void showUpgradeAlert(const AlertEntry& alert, std::optional<std::string> remoteTag);
  void checkResources(const std::optional<std::string>& remoteTag);
  void openUpgradePage();
  // The loading scene's status handler, behind the version record on "success".
  StatusHandler statusHandler();

  UpdateApp& app_;
};

}  // namespace preflight
