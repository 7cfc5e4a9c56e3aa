#include "RunCommand.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "LoadingScreenshot.h"
#include "RunSummary.h"
#include "TerminalView.h"
#include "engine/Engine.h"
#include "engine/render/DisplayModule.h"
#include "engine/render/SoftwareRenderer.h"
#include "launch/LaunchEntry.h"
#include "launch/LaunchStop.h"
#include "launch/UpdateApp.h"
#include "platform/Causes.h"
#include "platform/Log.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/StopSignals.h"
#include "platform/desktop/WindowDialogs.h"
#include "script/GameInterface.h"
#include "script/LauncherBindings.h"
#include "updater/Updater.h"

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
  d.target = targetPlatformNamed(o.platform).value_or(TargetPlatform::Linux);
  d.network = DesktopNetwork::parseOverride(o.network).value_or(NetworkOverride::None);
  d.answers = o.answers;
  // Pictures only when someone will see them: the screenshot leaves the video out.
  d.video = o.window || !o.frames.empty() ? AvMovie::Mode::Pictures : AvMovie::Mode::TimeOnly;
  return d;
}

struct Screen {
  SoftwareRenderer* picture = nullptr;  // what the screenshot and frames are taken from; null for none
  bool window = false;
};

// The headless renderer unless a window, a screenshot or frames are asked for.
Screen chooseRenderer(const RunOptions& o, Engine& engine, DesktopPlatform& desktop) {
  Platform platform = desktop.platform();
  if (o.window) {
    std::string error;
    // Without a display server to talk to (and no video driver chosen by
    // hand) there is no window to open; say so rather than what SDL makes of it.
    const bool noDisplay =
        !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER");
    const DisplayModule* display = nullptr;
    if (noDisplay)
      error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    else
      display = displayModule(error);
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
      SoftwareRenderer* picture = window.picture;
      engine.setRenderer(std::move(window.renderer));
      return {picture, true};
    }
    std::cerr << "preflight run: no window (" << error << "); running headless\n";
  }
  if (o.screenshot.empty() && o.frames.empty()) return {};
  // The pictures show each dialog while the terminal or --answer answers it.
  if (!o.frames.empty()) desktop.device->setPictureDialogs(windowDialogs(engine));
  auto offscreen = std::make_unique<SoftwareRenderer>(platform.fs, platform.clock);
  SoftwareRenderer* picture = offscreen.get();
  engine.setRenderer(std::move(offscreen));
  return {picture, false};
}

// Watches the run once a frame for what ends it from outside the launch: a
// stop signal, and a game that did not start (reported whatever the log says;
// without a window nothing more can happen, so the run ends).
class RunWatch {
 public:
  RunWatch(Engine& engine, Launcher& launcher, DesktopPlatform& desktop, bool window,
           std::function<void()> beforeOutput)
      : engine_(engine),
        launcher_(launcher),
        desktop_(desktop),
        window_(window),
        beforeOutput_(std::move(beforeOutput)) {
    ticker_ = engine_.scheduler().addFrameTicker([this](double) { check(); });
  }
  ~RunWatch() { engine_.scheduler().removeFrameTicker(ticker_); }
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  bool gameFailed() const { return gameFailed_; }

 private:
  void check() {
    if (int code = StopSignals::exitCode()) {
      if (!stopping_) stopLaunchKeepingState(launcher_, code);
      stopping_ = true;
      return;
    }
    auto controller = launcher_.registered("update");
    if (gameFailed_ || !controller || controller->handOver().gameStart() != HandOver::GameStart::Failed)
      return;
    gameFailed_ = true;
    beforeOutput_();
    std::cerr << "preflight run: the game did not start:\n"
              << controller->handOver().gameStartError() << "\n";
    for (const auto& archive : controller->handOver().archivesRefused())
      std::cerr << "preflight run: the code archive " << archive << " did not load"
                << (log::enabled() ? " (the log above says why)" : " (--verbose says why)") << "\n";
    if (!window_) desktop_.script.exit(kExitGameFailed);
  }

  Engine& engine_;
  Launcher& launcher_;
  DesktopPlatform& desktop_;
  bool window_;
  std::function<void()> beforeOutput_;
  bool gameFailed_ = false;
  bool stopping_ = false;
  std::uint64_t ticker_ = 0;
};

// The terminal view's output: one line redrawn in place a few times a second
// on a terminal that can (not TERM=dumb), paused while a dialog asks there;
// otherwise a line a second and one at each change of state.
TerminalViewOptions terminalViewOptions(const TerminalDevice& device) {
  const char* term = std::getenv("TERM");
  TerminalViewOptions o;
  o.line.redraw = isatty(STDOUT_FILENO) && !(term && std::string(term) == "dumb");
  o.line.minInterval = o.line.redraw ? 0.25 : 1.0;
  o.line.columns = [] {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
  };
  o.paused = [&device] { return device.askingOnTerminal(); };
  return o;
}

RunSummary summarize(Launcher& launcher, double seconds, int exitCode) {
  RunSummary s;
  if (auto controller = launcher.registered("update")) s.areaList = controller->areaList().servedBy();
  s.seconds = seconds;
  s.exitCode = exitCode;
  // A run stopped before the updater was made has nothing more to say.
  if (!launcher.platform().script.isLoaded(kUpdaterModule)) return s;
  Updater& updater = launcher.updater();
  s.mirror = updater.fetch().folderUrl();
  DownloadProgress p = updater.progress();
  s.filesQueued = p.filesTotal;
  s.filesFinished = p.filesDone;
  s.bytesSaved = p.bytesDone;
  s.bytesQueued = p.bytesTotal;
  s.givenUp = updater.scheduler().givenUp();
  return s;
}

bool gameStarted(Launcher& launcher) {
  auto controller = launcher.registered("update");
  return controller && controller->handOver().gameStart() == HandOver::GameStart::Started;
}

// The run's exit code once the loop has ended, and what else to say about it.
int ending(Launcher& launcher, DesktopPlatform& desktop, Engine& engine, bool strict, std::string& reason) {
  int code = kExitNormal;
  if (int stop = StopSignals::exitCode()) {
    code = stop;
  } else if (desktop.script.exited()) {
    code = desktop.script.exitCode();
  } else if (engine.director().hasEnded()) {
    code = kExitInterrupted;
    reason = "the window was closed";
  }
  // Stopped from outside: what was saved is recorded, as the end of an update
  // does, so the next launch fetches only the rest. (A signal was handled so
  // already in the loop; doing it again costs nothing.)
  if ((code == kExitInterrupted || code == kExitTerminated) && !keepLaunchState(launcher))
    reason =
        (reason.empty() ? exitCodeMeaning(code) : reason) + "; the saved files could not all be recorded";
  if (strict && code == kExitNormal) {
    std::size_t givenUp = launcher.platform().script.isLoaded(kUpdaterModule)
                              ? launcher.updater().scheduler().givenUp().size()
                              : 0;
    if (givenUp > 0 || !gameStarted(launcher)) {
      code = kExitStrict;
      reason = "--strict: " + (givenUp > 0 ? std::to_string(givenUp) + " file(s) given up"
                                           : std::string("the game did not start"));
    }
  }
  return code;
}

void reportFrames(const FrameSeries& series, std::ostream& out) {
  if (series.written() > 0)
    out << "Pictures of the run: " << series.written() << ", " << series.pathOf(1)
        << (series.written() > 1 ? " to " + series.pathOf(series.written()) : std::string()) << "\n";
  else if (series.error().empty())
    std::cerr << "preflight run: no pictures for --frames: the run ended before its first frame\n";
  if (!series.error().empty())
    std::cerr << "preflight run: pictures stopped after " << series.written() << ": " << series.error()
              << "\n";
}

}  // namespace

int runLaunch(const RunOptions& options) {
  StopSignals::install();
  auto began = std::chrono::steady_clock::now();
  // Takes the terminal view's line away before other output, while there is one.
  // Shared, as the log's sink outlives this call.
  auto clearLine = std::make_shared<std::function<void()>>();
  auto beforeOutput = [clearLine] {
    if (*clearLine) (*clearLine)();
  };
  if (options.verbose) {
    log::setSink([beforeOutput](const std::string& line) {
      beforeOutput();
      std::cerr << line << '\n';
    });
    log::pin();
  }
  std::unique_ptr<DesktopPlatform> desktop;
  try {
    desktop = std::make_unique<DesktopPlatform>(desktopOptions(options));
  } catch (const std::exception& e) {
    std::cerr << "preflight run: " << e.what() << '\n';
    return kExitFailure;
  }
  causes::setSink([beforeOutput](const std::string& line) {
    beforeOutput();
    std::cerr << "preflight: " << line << std::endl;
  });
  desktop->device->setBeforeOutput(beforeOutput);
  desktop->http.setTrust(options.trust);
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
  Screen screen = chooseRenderer(options, engine, *desktop);
  // Nothing draws a headless run's textures: their sizes are all it needs.
  if (!screen.picture) engine.textures().setDecode(ImageDecode::SizeOnly);
  if (screen.picture && !options.frames.empty())
    screen.picture->recordFrames(options.frames.string(), options.frameEvery);

  installGameInterface(desktop->script, desktop->dirs, desktop->store, settings());
  LaunchOptions launch;
  launch.settings = options.settings;
  launch.hooks = launcherBindings(desktop->script);
  std::unique_ptr<TerminalView> view;
  // The view's last line is ended before the game can print anything.
  launch.hooks.beforeGame = [publish = launch.hooks.beforeGame, &view](Launcher& launcher) {
    if (view) view->flush();
    if (publish) publish(launcher);
  };
  std::unique_ptr<RunWatch> watch;
  std::unique_ptr<LoadingScreenshot> screenshot;
  if (screen.picture && !options.screenshot.empty()) {
    screenshot = std::make_unique<LoadingScreenshot>(engine, *screen.picture, options.screenshot,
                                                     options.screenshotAt, platform.clock.now());
    launch.hooks.beforeGame = [&screenshot,
                               publish = std::move(launch.hooks.beforeGame)](Launcher& launcher) {
      screenshot->handOver();
      if (publish) publish(launcher);
    };
  }
  launch.beforeStart = [&](Launcher& launcher) {
    view = std::make_unique<TerminalView>(engine, launcher, std::cout, terminalViewOptions(*desktop->device));
    *clearLine = [&view] {
      if (view) view->interrupt();
    };
    watch = std::make_unique<RunWatch>(engine, launcher, *desktop, screen.window, beforeOutput);
    // A signal before the launch ends it before its first frame.
    if (int stop = StopSignals::exitCode()) desktop->script.exit(stop);
  };
  int code = kExitNormal;
  std::string reason;
  RunSummary summary;
  launch.afterLoop = [&](Launcher& launcher) {
    view->flush();
    *clearLine = nullptr;
    view.reset();
    watch.reset();
    if (screenshot) screenshot->finish();
    code = ending(launcher, *desktop, engine, options.strict, reason);
    summary = summarize(launcher, 0, code);
  };
  runLaunch(platform, engine, launch);
  if (screenshot && screenshot->written()) std::cout << screenshot->report() << "\n";
  if (screenshot && !screenshot->written()) std::cerr << "preflight run: " << screenshot->report() << "\n";
  if (const FrameSeries* series = screen.picture ? screen.picture->frameSeries() : nullptr)
    reportFrames(*series, std::cout);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  summary.seconds = took.count();
  summary.exitReason = reason;
  std::cout << std::flush;
  std::cerr << formatRunSummary(summary) << std::flush;
  causes::setSink(nullptr);
  *clearLine = nullptr;
  return code;
}

}  // namespace preflight
