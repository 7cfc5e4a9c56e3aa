#include "launch/LaunchStop.h"

#include "launch/Launcher.h"
#include "platform/Causes.h"
#include "updater/Updater.h"

namespace preflight {

bool keepLaunchState(Launcher& launcher) {
  Platform& platform = launcher.platform();
  bool kept = true;
  // Only an updater that exists has saved anything; asking for one would make it.
  if (platform.script.isLoaded(kUpdaterModule) && !launcher.updater().recordUnrecorded()) {
    causes::report(
        "stop: the saved files could not be recorded in md5.txt; the next launch fetches them again");
    kept = false;
  }
  if (!platform.store.flush()) {
    causes::report("stop: the key-value store could not be written");
    kept = false;
  }
  return kept;
}

void stopLaunchKeepingState(Launcher& launcher, int exitCode) {
  keepLaunchState(launcher);
  launcher.platform().script.exit(exitCode);
}

}  // namespace preflight
