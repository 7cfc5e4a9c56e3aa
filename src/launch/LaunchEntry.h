#pragma once
// A whole launch on a given platform and engine: the entry, start-up, the
// launch controller "update", then the engine's loop until the process ends.
// The desktop program and the sim scenarios take this same path. Engine
// thread only.
//
//   LaunchOptions options;
//   options.settings = overridesFromTheBuildSettingsFile;
//   options.hooks.onRegister = [&](Launcher&, const std::string& name, UpdateApp& c) { bind c as `name` };
//   options.hooks.beforeGame = [&](Launcher& l) { publish l.settings() to scripts };
//   int code = runLaunch(platform, engine, options);
#include <functional>

#include "launch/Launcher.h"
#include "launch/Startup.h"

namespace preflight {

class Engine;

struct LaunchOptions {
  SettingOverrides settings;  // the build's own values for packageDefine
  LauncherHooks hooks;
  // Run with the launcher just before the entry, and after the loop has ended
  // while the launcher still exists (e.g. a view of the launch and its last
  // line). Either may be left empty.
  std::function<void(Launcher& launcher)> beforeStart;
  std::function<void(Launcher& launcher)> afterLoop;
};

// The factory Startup calls: loads the UpdateApp module, constructs the
// controller under the name and runs it.
ControllerFactory launchControllerFactory(Launcher& launcher);

// Runs the entry (error handler, search path, start-up and the controller's
// run) and returns before the first frame; the caller drives the loop.
void startLaunch(Launcher& launcher);

// startLaunch, then Engine::run until the loop ends: the one launch sequence
// of the program and the scenarios. Uses the process-wide settings(). Returns the script host's exit code
// when it exited (kExitByDialog for a dialog that ends the process, kExitNormal for UpdateApp::exit), and
// kExitNormal when the loop ended without an exit. The director has ended
// when it returns.
int runLaunch(Platform& platform, Engine& engine, const LaunchOptions& options = {});

}  // namespace preflight
