#include "launch/Startup.h"

#include "platform/Log.h"
#include "updater/StaleTemporaries.h"
#include "updater/VersionRecord.h"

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
  // Links planted below the root lead nowhere: nothing is written outside it.
  platform_.dirs.confineTo(root);
  // Before anything of this process writes there: what a killed run left under
  // temporary names goes, so nothing of ours lingers; and a link planted below
  // the root goes, and what md5.txt said of paths behind it no longer holds,
  // so they are fetched again, and the next check updates even when the
  // stored version is the one announced.
  RootSweep swept = sweepDownloadRoot(platform_.dirs, root);
  if (forgetRecordsAt(platform_.fs, platform_.dirs, root, swept.linksRemoved)) {
    const Value& app = settings_.get("AppVersion");
    platform_.store.set("resversion", (app.isText() ? app.asText() : std::string()) + "_" + kVersionUnderway);
    platform_.store.flush();
  }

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
