/*
 * Builds the launcher as a local, runs the entry and then the engine's loop, and ends the director
 * while that launcher still exists.
 */
#include "launch/LaunchEntry.h"

#include "engine/Engine.h"
#include "launch/Main.h"
#include "launch/UpdateApp.h"

namespace preflight {

// The returned factory holds the launcher by reference and must not be called once it is gone.
ControllerFactory launchControllerFactory(Launcher& launcher) {
  return [&launcher](const std::string& name) {
    launcher.loadUpdateApp();
    UpdateApp::create(launcher, name)->run();
  };
}

void startLaunch(Launcher& launcher) {
  runEntry(launcher.platform(), launcher.settings(), launchControllerFactory(launcher));
}

int runLaunch(Platform& platform, Engine& engine, const LaunchOptions& options) {
  Launcher launcher(platform, engine, settings(), options.settings, options.hooks);
  if (options.beforeStart) options.beforeStart(launcher);
  startLaunch(launcher);
  // Start-up may already have stopped the engine; the loop is then not entered.
  if (!engine.stopped()) engine.run();
  if (options.afterLoop) options.afterLoop(launcher);
  // The scene refers to the launcher's updater, so it leaves the director
  // before the launcher goes.
  if (!engine.director().hasEnded()) engine.director().end();
  return platform.script.exited() ? platform.script.exitCode() : kExitNormal;
}

}  // namespace preflight
