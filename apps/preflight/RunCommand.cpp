#include "RunCommand.h"

#include <iostream>

#include "platform/ScriptHost.h"

namespace preflight {

// TODO(launch not wired yet): build a DesktopPlatform (platform/desktop/DesktopPlatform.h)
// from the options (package and writable with a trailing "/", platformNumber(platform),
// network, answers), an Engine with the frame size, attach it, keep the log only when
// verbose, and return runLaunch(platform, engine, {options.settings}) of launch/LaunchEntry.h.
int runLaunch(const RunOptions& options) {
  std::cerr << "preflight run: the launch is not wired into this build yet; the options for "
            << options.package.string() << " are valid\n";
  return kExitFailure;
}

}  // namespace preflight
