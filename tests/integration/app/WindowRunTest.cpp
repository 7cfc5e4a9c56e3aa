// A whole launch in a window (SDL's dummy video driver) against the demo's
// loopback servers, driven the way a player drives it: dialogs come up in the
// window while the download goes on, and are answered with the mouse and keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DemoServers.h"
#include "RunProcess.h"
#include "SettingsFile.h"
#include "engine/DialogPanel.h"
#include "engine/Engine.h"
#include "engine/render/SdlWindowRenderer.h"
#include "launch/LaunchEntry.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/WindowDialogs.h"
#include "script/GameInterface.h"
#include "script/LauncherBindings.h"
#include "support/TempDir.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const AlertRequest kAsk{"Update Info", "Keep going?", {"Reconnect", "Later", "Quit"}};

struct WindowLaunch {
  explicit WindowLaunch(int extraFiles) : demo(fs::path(PREFLIGHT_SOURCE_DIR) / "examples", extraFiles) {
    // One file at a time, a tenth of a second apart: the download lasts a few
    // seconds on loopback, long enough to open a dialog in the middle of it.
    nlohmann::json s = nlohmann::json::parse(std::ifstream(demo.settingsFile()));
    s["DOWNLOADSLOTS"] = 1;
    s["DOWNLOADSTEP"] = 0.1;
    s["SLOTSTART"] = 0;
    dir.put("settings.json", s.dump());
    SettingsFileResult file = readSettingsFile(dir / "settings.json");
    EXPECT_TRUE(file.ok) << file.error;

    DesktopOptions o;
    o.packageDir = std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app/";
    o.writableDir = dir / "device/";
    o.useTerminal = false;
    desktop = std::make_unique<DesktopPlatform>(o);
    platform = std::make_unique<Platform>(desktop->platform());
    engine = std::make_unique<Engine>(*platform);
    desktop->attach(*engine);
    engine->director().setFrameSize({960, 540});
    SdlWindowRenderer::Options w;
    w.videoDriver = "dummy";
    std::string error;
    auto opened = SdlWindowRenderer::open(desktop->fs, desktop->clock, {960, 540}, error, w);
    EXPECT_TRUE(opened) << error;
    window = opened.get();
    engine->setRenderer(std::move(opened));
    desktop->device->setWindowDialogs(windowDialogs(*engine));
    installGameInterface(desktop->script, desktop->dirs, desktop->store, settings());
    launcher = std::make_unique<Launcher>(*platform, *engine, settings(), file.overrides,
                                          launcherBindings(desktop->script));
    startLaunch(*launcher);
  }
  ~WindowLaunch() {
    launcher.reset();
    engine.reset();
  }

  DownloadProgress progress() { return launcher->updater().progress(); }
  // Runs the loop until the condition holds, for real time, within a bound.
  bool runUntil(const std::function<bool()>& done, double seconds = 60) {
    double end = desktop->clock.now() + seconds;
    while (!done() && !engine->stopped() && desktop->clock.now() < end) engine->runFor(0.02);
    return done();
  }
  std::shared_ptr<DialogPanel> dialog() {
    auto overlay = engine->director().shownOverlay();
    return overlay ? std::dynamic_pointer_cast<DialogPanel>(overlay->children().front()) : nullptr;
  }
  // A design point as the window's pixel, where a click lands on it.
  std::pair<int, int> pixelOf(Vec2 design) {
    Director& d = engine->director();
    Rect vp = d.viewport();
    return {static_cast<int>(vp.x + design.x * d.scaleX()),
            static_cast<int>(d.frameSize().height - (vp.y + design.y * d.scaleY()))};
  }
  void click(Rect r) {
    auto [x, y] = pixelOf({r.x + r.width / 2, r.y + r.height / 2});
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.button = {type,
                  0,
                  window->windowId(),
                  0,
                  SDL_BUTTON_LEFT,
                  static_cast<Uint8>(type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED),
                  1,
                  0,
                  x,
                  y};
      SDL_PushEvent(&e);
    }
  }
  void key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window->windowId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  }

  DemoServers demo;
  TempDir dir;
  std::unique_ptr<DesktopPlatform> desktop;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<Engine> engine;
  SdlWindowRenderer* window = nullptr;
  std::unique_ptr<Launcher> launcher;
};

TEST(WindowRun, ADialogDuringTheDownloadLetsItGoOnAndAnswersToTheMouseAndKeys) {
  WindowLaunch run(40);
  ASSERT_TRUE(run.runUntil([&] { return run.progress().filesDone >= 2; })) << "the download never started";
  std::vector<int> pressed;
  run.desktop->device->showAlert(kAsk, [&](int b) { pressed.push_back(b); });
  ASSERT_TRUE(run.runUntil([&] { return run.dialog() != nullptr; }, 5));

  // With the dialog on screen the loop draws and the files keep coming.
  const long frames = run.engine->framesDrawn();
  const DownloadProgress before = run.progress();
  EXPECT_TRUE(run.runUntil(
      [&] {
        return run.engine->framesDrawn() >= frames + 3 && run.progress().filesDone >= before.filesDone + 2 &&
               run.progress().bytesDone > before.bytesDone;
      },
      20));
  ASSERT_TRUE(run.dialog()) << "nothing answered it";

  run.click(run.dialog()->buttonRect(2));
  ASSERT_TRUE(run.runUntil([&] { return !pressed.empty(); }, 5));
  EXPECT_EQ(pressed, std::vector<int>{2});
  EXPECT_EQ(run.dialog(), nullptr);

  // Two more at once: they come up one after the other, answered by keys.
  run.desktop->device->showAlert(kAsk, [&](int b) { pressed.push_back(b); });
  run.desktop->device->showAlert(kAsk, [&](int b) { pressed.push_back(b); });
  ASSERT_TRUE(run.runUntil([&] { return run.dialog() != nullptr; }, 5));
  run.key(SDLK_ESCAPE);
  ASSERT_TRUE(run.runUntil([&] { return pressed.size() == 2 && run.dialog(); }, 5));
  run.key(SDLK_3);
  ASSERT_TRUE(run.runUntil([&] { return pressed.size() == 3; }, 5));
  EXPECT_EQ(pressed, (std::vector<int>{2, 3, 3}));
}

TEST(WindowRun, AnUnattendedAnswerPressesTheWindowsDialogWithNoTerminal) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (const char* platform : {"linux", "android"}) {
    SCOPED_TRACE(platform);
    TempDir dir;
    testing::ProcessResult r = testing::runPreflight(
        {"run", "--package", std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app", "--writable",
         dir / "device", "--platform", platform, "--network", "offline", "--window", "--answer", "Confirm"},
        dir);
    EXPECT_EQ(r.code, kExitByDialog) << r.err;
    EXPECT_NE(
        r.err.find("dialog \"Connection to the server is interrupted.\": pressed \"Confirm\" (unattended)"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("no window"), std::string::npos) << r.err;
  }
}

// With no display to open a window on, the run says why and goes on headless,
// where the unattended answer (in any case, as the prompt takes it) still
// presses the dialog's button.
TEST(WindowRun, NoDisplayRunsHeadlessAndSaysWhy) {
  struct Case {
    const char* what;
    const char* driver;  // SDL_VIDEODRIVER; null: unset
    const char* reason;
  } cases[] = {
      {"no display server", nullptr, "no window (no display: neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      {"SDL cannot open one", "no-such-driver", "no window (SDL video: "},
  };
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.driver)
      ::setenv("SDL_VIDEODRIVER", c.driver, 1);
    else
      ::unsetenv("SDL_VIDEODRIVER");
    TempDir dir;
    testing::ProcessResult r = testing::runPreflight(
        {"run", "--package", std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app", "--writable",
         dir / "device", "--network", "offline", "--window", "--answer", "confirm"},
        dir);
    EXPECT_EQ(r.code, kExitByDialog) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pressed \"Confirm\" (unattended)"), std::string::npos) << r.err;
  }
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace preflight
