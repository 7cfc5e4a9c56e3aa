#include "RunCommand.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "TerminalView.h"
#include "engine/Engine.h"
#include "launch/LaunchEntry.h"
#include "platform/Log.h"
#include "platform/desktop/DesktopPlatform.h"
#include "script/GameInterface.h"
#include "script/LauncherBindings.h"

namespace preflight {
namespace {

std::string withSlash(const std::filesystem::path& p) {
  std::string s = std::filesystem::absolute(p).lexically_normal().string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

DesktopOptions desktopOptions(const RunOptions& o) {
  DesktopOptions d;
  d.packageDir = withSlash(o.package);
  d.writableDir = withSlash(o.writable);
  d.target = static_cast<TargetPlatform>(platformNumber(o.platform));
  d.network = DesktopNetwork::parseOverride(o.network).value_or(NetworkOverride::None);
  d.answers = o.answers;
  return d;
}

}  // namespace

int runLaunch(const RunOptions& options) {
  if (options.verbose) {
    log::setSink([](const std::string& line) { std::cerr << line << '\n'; });
    log::pin();
  }
  std::unique_ptr<DesktopPlatform> desktop;
  try {
    desktop = std::make_unique<DesktopPlatform>(desktopOptions(options));
  } catch (const std::exception& e) {
    std::cerr << "preflight run: " << e.what() << '\n';
    return kExitFailure;
  }
  Platform platform = desktop->platform();
  Engine engine(platform);
  desktop->attach(engine);
  engine.director().setFrameSize(
      {static_cast<double>(options.frameWidth), static_cast<double>(options.frameHeight)});

  installGameInterface(desktop->script, desktop->dirs, desktop->store);
  Launcher* launcherRef = nullptr;
  Launcher launcher(platform, engine, settings(), options.settings, launcherBindings(desktop->script, launcherRef));
  launcherRef = &launcher;

  // A terminal gets a fresh line a few times a second; a log file one a second.
  TerminalView view(engine, launcher, std::cout, isatty(STDOUT_FILENO) ? 0.25 : 1.0);
  startLaunch(launcher);
  engine.run();
  view.flush();
  return desktop->script.exited() ? desktop->script.exitCode() : kExitNormal;
}

}  // namespace preflight
