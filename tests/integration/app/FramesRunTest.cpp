// `preflight run --frames` against the sample app package: numbered pictures
// of the whole run, headless and in a window (SDL's dummy driver).
#include <gtest/gtest.h>

#include <filesystem>

#include "RunProcess.h"
#include "engine/Image.h"
#include "platform/ScriptHost.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::runPreflight;
using testing::TempDir;

// Runs the same launch twice, headless and windowed, and holds both to the same checks. The driver
// is set in the environment before the first launch, so that the window needs no real screen.
TEST(FramesRun, WritesNumberedPicturesOfTheRunAndSaysWhere) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "headless");
    TempDir dir;
    // Offline: the launch ends at its first dialog, which the answer presses.
    std::vector<std::string> args{"run",
                                  "--package",
                                  std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app",
                                  "--writable",
                                  dir / "device",
                                  "--network",
                                  "offline",
                                  "--answer",
                                  "Confirm",
                                  "--frame",
                                  "480x270",
                                  "--frames",
                                  dir / "frames/new",
                                  "--frame-every",
                                  "0.1"};
    if (window) args.push_back("--window");
    testing::ProcessResult r = runPreflight(args, dir);
    // Ending by the dialog shows that the launch got as far as expected, so the pictures cover a
    // complete run.
    ASSERT_EQ(r.code, kExitByDialog) << r.err;

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "frames/new")) names.push_back(e.path().filename());
    // A folder is listed in no particular order. The numbers are padded with zeros to six digits,
    // so sorting by text also sorts by number.
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (std::size_t i = 0; i < names.size(); ++i) {
      char want[32];
      // The third name has to be frame-000003.png. A gap shifts the names that follow it and shows
      // as a mismatch at that place.
      std::snprintf(want, sizeof want, "frame-%06zu.png", i + 1);
      EXPECT_EQ(names[i], want) << "numbered from 1 without gaps";
      std::string error;
      auto img = decodePng(dir.read("frames/new/" + names[i]), error);
      ASSERT_TRUE(img) << names[i] << ": " << error;
      // The pictures must have the size asked for with --frame, in the window as well.
      EXPECT_EQ(img->width, 480);
      EXPECT_EQ(img->height, 270);
    }
    // The count the program reports has to equal the number of files found.
    EXPECT_NE(r.out.find("Pictures of the run: " + std::to_string(names.size()) + ", "), std::string::npos)
        << r.out;
  }
}

}  // namespace
}  // namespace preflight
