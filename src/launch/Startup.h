#pragma once
// Start-up: fixes the download root and the file search order for the whole
// process, then constructs and runs the launch controller. Runs once per
// process, on the engine thread, before the first frame.
#include <functional>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "settings/Settings.h"

namespace preflight {

// Constructs the controller registered under `name` and runs it. Called once,
// at the end of Startup::run, with "update".
using ControllerFactory = std::function<void(const std::string& name)>;

// A constant of the download root's name; it does not follow AppVersion.
inline constexpr const char* kDownloadRootVersion = "0.0.1";

// writablePath (ending with "/") + "0.0.1" + "cached_res/".
std::string downloadRootFor(const std::string& writablePath);

class Startup {
 public:
  // packageRoot defaults to the name. Neither is read afterwards.
  Startup(Platform& platform, Settings& settings, ControllerFactory makeController, std::string name,
          std::optional<std::string> packageRoot = std::nullopt);

  const std::string& name() const { return name_; }
  const std::string& packageRoot() const { return packageRoot_; }

  // Sets DOWNLOAD_PATH, removes the temporaries a killed run left below it
  // (sweepDownloadRoot), appends the launcher's entries to the search order
  // after whatever it holds (download root; "cached_res64/" and "res64/" for a
  // 64-bit iPhone or iPad; "cached_res/image/" on Windows; "cached_res/",
  // "res/"), then hands over to the controller "update".
  void run();

 private:
  Platform& platform_;
  Settings& settings_;
  ControllerFactory makeController_;
  std::string name_;
  std::string packageRoot_;
};

}  // namespace preflight
