#include "launch/Startup.h"

#include "platform/Log.h"
#include "updater/StaleTemporaries.h"

namespace preflight {

std::string downloadRootFor(const std::string& writablePath) {
  return writablePath + kDownloadRootVersion + "cached_res/";
}

Startup::Startup(Platform& platform, Settings& settings, ControllerFactory makeController, std::string name,
                 std::optional<std::string> packageRoot)
    : platform_(platform),
      settings_(settings),
      makeController_(std::move(makeController)),
      name_(std::move(name)),
      packageRoot_(packageRoot.value_or(name_)) {}

void Startup::run() {
  std::string root = downloadRootFor(platform_.fs.writablePath());
  log::printf("downloadPath: %s  pkgPath: %s", root.c_str(), "res/");
  settings_.set("DOWNLOAD_PATH", root);
  // Before anything of this process writes there: what a killed run left under
  // temporary names goes, so nothing of ours lingers.
  removeStaleTemporaries(platform_.dirs, root);

  FileSystem& fs = platform_.fs;
  fs.addSearchPath(root);
  TargetPlatform target = platform_.system.targetPlatform();
  bool phone = target == TargetPlatform::IPhone || target == TargetPlatform::IPad;
  if (phone && isWordSize64(platform_.system)) {
    fs.addSearchPath("cached_res64/");
    fs.addSearchPath("res64/");
  } else if (target == TargetPlatform::Windows) {
    fs.addSearchPath("cached_res/image/");
  }
  fs.addSearchPath("cached_res/");
  fs.addSearchPath("res/");

  if (makeController_) makeController_("update");
}

}  // namespace preflight
