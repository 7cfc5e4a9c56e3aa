#include "RunCommand.h"

#include <iostream>

#include "platform/ScriptHost.h"

namespace preflight {

// TODO(launch controller not yet landed): build the desktop Platform, apply
// options.settings as the build's overrides, run the entry point and drive the
// engine loop until ScriptHost::exit.
int runLaunch(const RunOptions& options) {
  std::cerr << "preflight run: the launch is not wired into this build yet; the options for "
            << options.package.string() << " are valid\n";
  return kExitFailure;
}

}  // namespace preflight
