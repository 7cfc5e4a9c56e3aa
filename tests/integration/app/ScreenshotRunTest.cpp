// `--screenshot` against a loopback release, with the sample's opening video
// in the package: the picture is the loading scene (its artwork, bar and
// status), taken as the launch hands over to the game or at --screenshot-at,
// and never the video that plays over the scene.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramRun.h"
#include "ReleaseServer.h"
#include "engine/Image.h"

namespace preflight::testing {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

Rgb pixel(const Image& img, int x, int y) {
  const auto* p = reinterpret_cast<const unsigned char*>(img.rgba.data()) + (y * img.width + x) * 4;
  return {p[0], p[1], p[2]};
}

// The sample's loading scene in a 568x320 frame (half the default, which
// draws four times faster): the moon of its backdrop at (150, 150), and the
// middle of the right half of the progress bar at (400, 265), orange once the
// bar is full.
bool moonShows(const Image& img) {
  Rgb p = pixel(img, 150, 150);
  return p.r > 200 && p.g > 200 && p.b > 150;
}
bool barIsFull(const Image& img) {
  Rgb p = pixel(img, 400, 265);
  return p.r > 180 && p.g > 110 && p.b < 100;
}

TEST(ScreenshotRun, ShowsTheLoadingSceneNotTheVideoAsTheLaunchHandsOverOrAtTheTimeAsked) {
  ReleaseOptions options;
  options.extraFiles = 3;
  ReleaseServer server(options);
  fs::copy_file(fs::path(PREFLIGHT_SOURCE_DIR) / "examples/app/res/open.mp4",
                fs::path(server.package()) / "res/open.mp4");
  TempDir devices;
  struct Case {
    const char* name;
    const char* device;  // the second run on a device finds nothing to download
    std::vector<std::string> extra;
    const char* said;
    bool fullBar;
  };
  const Case cases[] = {
      {"downloads", "a", {}, "as the launch handed over to the game", true},
      // The opening video covers the whole run here (--frames has its pictures
      // decoded); its last frame, faded to black, was what the picture used to show.
      {"nothing to download",
       "a",
       {"--frames", devices / "frames"},
       "as the launch handed over to the game",
       false},
      {"at the first frame", "b", {"--screenshot-at", "0"}, "at ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".png";
    const std::string shot = devices / file;
    std::vector<std::string> args = server.runArgs(devices / c.device);
    args.insert(args.end(), {"--frame", "568x320", "--screenshot", shot});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProgramResult r = Program(args).wait();
    EXPECT_EQ(r.code, 0) << r.err;
    // The line names the moment (a time with --screenshot-at) and the file.
    const std::string line = std::string("Screenshot of the loading screen ") + c.said;
    const auto at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string said = r.out.substr(at, r.out.find('\n', at) - at);
    const std::string tail = ": " + shot;
    EXPECT_TRUE(said.size() > tail.size() && said.compare(said.size() - tail.size(), tail.size(), tail) == 0)
        << said;
    std::string error;
    auto img = decodePng(devices.read(file), error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width, 568);
    ASSERT_EQ(img->height, 320);
    EXPECT_TRUE(moonShows(*img)) << "the loading scene's backdrop should be there, not the video";
    EXPECT_EQ(barIsFull(*img), c.fullBar);
  }
}

}  // namespace
}  // namespace preflight::testing
