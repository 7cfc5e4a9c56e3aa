// The window, text and video libraries are modules that a run loads only when
// it needs them: a headless run without a video maps none of them. No run maps
// the serve module (the HTTP server of `serve` and the demo) or its library. The
// dynamic loader's own account (LD_DEBUG=files) lists every object a run
// loads, at start and later, so nothing mapped behind the program's back goes
// unseen.
#include <gtest/gtest.h>

#include <filesystem>

#include "RunProcess.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::runPreflight;
using testing::TempDir;

struct Loads {
  bool display, sdl, video, av, serve;
};

Loads loadsIn(const std::string& loaderLog) {
  auto has = [&](const char* name) { return loaderLog.find(name) != std::string::npos; };
  return {has("preflight-display.so"), has("libSDL2"), has("preflight-video.so"), has("libavcodec"),
          has("preflight-serve.so") || has("libcpp-httplib")};
}

// The sample app package, with or without its opening video, offline: the
// launch ends at its first dialog (nobody answers), after the splash.
struct OfflineLaunch {
  TempDir dir;
  explicit OfflineLaunch(bool withVideo) {
    fs::copy(std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app", dir / "app", fs::copy_options::recursive);
    if (!withVideo) fs::remove(dir / "app/res/open.mp4");
  }
  testing::ProcessResult run(std::vector<std::string> extra, std::string program = "") {
    std::vector<std::string> args{"run",          "--package", dir / "app", "--writable",
                                  dir / "device", "--network", "offline"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runPreflight(args, dir, std::chrono::seconds(120), {"LD_DEBUG=files"}, std::move(program));
  }
};

TEST(LazyModules, EachRunMapsOnlyWhatItNeeds) {
  struct Case {
    const char* name;
    bool withVideo;
    bool screenshot;
    Loads expected;
  };
  const Case cases[] = {
      {"headless, no video", false, false, {false, false, false, false, false}},
      {"headless, opening video", true, false, {false, false, true, true, false}},
      {"screenshot, no video", false, true, {true, true, false, false, false}},
  };
  for (const Case& c : cases) {
    OfflineLaunch launch(c.withVideo);
    std::vector<std::string> extra;
    if (c.screenshot) extra = {"--screenshot", launch.dir / "shot.png"};
    auto result = launch.run(extra);
    EXPECT_EQ(result.code, 4) << c.name << "\n" << result.out;
    Loads got = loadsIn(result.err);
    EXPECT_EQ(got.display, c.expected.display) << c.name;
    EXPECT_EQ(got.sdl, c.expected.sdl) << c.name;
    EXPECT_EQ(got.video, c.expected.video) << c.name;
    EXPECT_EQ(got.av, c.expected.av) << c.name;
    EXPECT_EQ(got.serve, c.expected.serve) << c.name;
    if (c.screenshot) {
      EXPECT_TRUE(fs::exists(launch.dir / "shot.png")) << c.name;
    }
  }
}

// An install keeps the program in bin/ and its modules in lib/preflight/.
TEST(LazyModules, AnInstalledProgramFindsItsModules) {
  OfflineLaunch launch(false);
  TempDir prefix;
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "lib/preflight");
  const std::string build = PREFLIGHT_BINARY_DIR;
  fs::copy_file(build + "/preflight", prefix / "bin/preflight");
  fs::copy_file(build + "/preflight-display.so", prefix / "lib/preflight/preflight-display.so");

  auto result = launch.run({"--screenshot", launch.dir / "shot.png"}, prefix / "bin/preflight");
  EXPECT_EQ(result.code, 4) << result.out;
  EXPECT_NE(result.err.find(prefix / "bin/../lib/preflight/preflight-display.so"), std::string::npos);
  ASSERT_TRUE(fs::exists(launch.dir / "shot.png"));
  EXPECT_GT(fs::file_size(launch.dir / "shot.png"), 0u);
}

}  // namespace
}  // namespace preflight
