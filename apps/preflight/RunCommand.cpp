#include "RunCommand.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "TerminalView.h"
#include "engine/Engine.h"
#include "engine/render/DisplayModule.h"
#include "engine/render/SoftwareRenderer.h"
#include "launch/LaunchEntry.h"
#include "platform/Causes.h"
#include "platform/Log.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/WindowDialogs.h"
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
  // Pictures only when someone will see them.
  d.video = o.window || !o.screenshot.empty() || !o.frames.empty() ? AvMovie::Mode::Pictures
                                                                    : AvMovie::Mode::TimeOnly;
  return d;
}

// The headless renderer unless a window, a screenshot or frames are asked for.
// Returns the software picture to take them from (null for none).
SoftwareRenderer* chooseRenderer(const RunOptions& o, Engine& engine, DesktopPlatform& desktop) {
  Platform platform = desktop.platform();
  if (o.window) {
    std::string error;
    const DisplayModule* display = displayModule(error);
    DisplayWindow window;
    if (display) {
      window = display->openWindow(platform.fs, platform.clock, engine.director().frameSize(), error,
                                   SdlWindowRenderer::Options{});
    }
    if (window.renderer) {
      // A high-density display has more pixels than the points asked for.
      engine.director().setFrameSize(window.framePixels);
      // With a window open, dialogs are asked in it and not on the terminal.
      desktop.device->setWindowDialogs(windowDialogs(engine));
      engine.setRenderer(std::move(window.renderer));
      return window.picture;
    }
    std::cerr << "preflight run: no window (" << error << "); running headless\n";
  }
  if (o.screenshot.empty() && o.frames.empty()) return nullptr;
  // The pictures show each dialog while the terminal or --answer answers it.
  if (!o.frames.empty()) desktop.device->setPictureDialogs(windowDialogs(engine));
  auto offscreen = std::make_unique<SoftwareRenderer>(platform.fs, platform.clock);
  SoftwareRenderer* picture = offscreen.get();
  engine.setRenderer(std::move(offscreen));
  return picture;
}

void reportFrames(const FrameSeries& series, std::ostream& out) {
  if (series.written() > 0)
    out << "Pictures of the run: " << series.written() << ", " << series.pathOf(1)
        << (series.written() > 1 ? " to " + series.pathOf(series.written()) : std::string()) << "\n";
  else if (series.error().empty())
    std::cerr << "preflight run: no pictures for --frames: the run ended before its first frame\n";
  if (!series.error().empty())
    std::cerr << "preflight run: pictures stopped after " << series.written() << ": " << series.error() << "\n";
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
  causes::setSink([](const std::string& line) { std::cerr << "preflight: " << line << std::endl; });
  Platform platform = desktop->platform();
  Engine engine(platform);
  desktop->attach(engine);
  engine.director().setFrameSize(
      {static_cast<double>(options.frameWidth), static_cast<double>(options.frameHeight)});

  if (!options.frames.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.frames, ec);
    if (ec) {
      std::cerr << "preflight run: cannot make the folder for --frames \"" << options.frames.string()
                << "\": " << ec.message() << "\n";
      return kExitFailure;
    }
  }
  SoftwareRenderer* picture = chooseRenderer(options, engine, *desktop);
  if (picture && !options.frames.empty()) picture->recordFrames(options.frames.string(), options.frameEvery);

  installGameInterface(desktop->script, desktop->dirs, desktop->store, settings());
  LaunchOptions launch;
  launch.settings = options.settings;
  launch.hooks = launcherBindings(desktop->script);
  std::unique_ptr<TerminalView> view;
  launch.beforeStart = [&](Launcher& launcher) {
    // A terminal gets a fresh line a few times a second; a log file one a second.
    view = std::make_unique<TerminalView>(engine, launcher, std::cout, isatty(STDOUT_FILENO) ? 0.25 : 1.0);
  };
  launch.afterLoop = [&](Launcher&) {
    view->flush();
    view.reset();
  };
  int code = runLaunch(platform, engine, launch);
  if (picture && !options.screenshot.empty()) {
    std::string error;
    if (picture->writePng(options.screenshot.string(), error)) {
      std::cout << "Screenshot of the loading screen: " << options.screenshot.string() << "\n";
    } else {
      std::cerr << "preflight run: cannot write the screenshot: " << error << "\n";
    }
  }
  if (const FrameSeries* series = picture ? picture->frameSeries() : nullptr) reportFrames(*series, std::cout);
  return code;
}

}  // namespace preflight
