/*
 * Checks pictures written to disk: single PNG files, captures at a chosen frame or time, and
 * numbered series. Files go to a temporary folder and are decoded again, so the tests compare
 * pixels with the framebuffer or a known colour. Captures and series are set on the renderer
 * before it is moved into the engine, whose loop then triggers the writing. Failed writes must
 * leave no partial file, and must report an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RenderFixtures.h"
#include "engine/Image.h"
#include "engine/LayerColor.h"
#include "engine/render/FrameSeries.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using namespace test;
using preflight::testing::TempDir;

// The order of a directory listing is unspecified, so compare whole lists only when there is a
// single entry or after sorting.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

TEST(PngOutput, WrittenFrameDecodesToTheSamePixels) {
  TempDir dir;
  RenderScene r({64, 32}, {64, 32});
  // With the opaque green square below, the picture has black, blended and solid areas to compare.
  auto half = LayerColor::create({255, 0, 0, 128}, {32, 32});
  r.scene->addChild(half);
  r.scene->addChild(LayerColor::create({0, 200, 0, 255}, {8, 8}));
  std::string error;
  // The folder listing at the end also shows that this refused call created no file.
  EXPECT_FALSE(r.renderer->writePng(dir / "early.png", error));  // nothing drawn yet
  EXPECT_FALSE(error.empty());

  const Framebuffer& fb = r.draw();
  ASSERT_TRUE(r.renderer->writePng(dir / "frame.png", error)) << error;
  auto img = decodePng(dir.read("frame.png"), error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->width, 64);
  EXPECT_EQ(img->height, 32);
  EXPECT_EQ(img->rgba, std::string(fb.rgba().begin(), fb.rgba().end()));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"frame.png"});  // no temporary left
}

TEST(PngOutput, AFailedWriteLeavesNothingAndKeepsTheOldFile) {
  TempDir dir;
  RenderScene r({16, 16}, {16, 16});
  r.draw();
  std::string error;
  EXPECT_FALSE(r.renderer->writePng(dir / "missing/frame.png", error));
  // The message has to name the path that could not be written.
  EXPECT_NE(error.find("missing/frame.png"), std::string::npos) << error;

  // A directory in the way of the rename: the write fails and the temporary goes.
  std::filesystem::create_directories(dir / "taken.png/inside");
  EXPECT_FALSE(r.renderer->writePng(dir / "taken.png", error));
  // The listing must show the directory alone, with no temporary file beside it.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken.png"});
}

TEST(PngOutput, CapturesWriteByFrameOrTimeAndCanEndTheRun) {
  TempDir dir;
  RenderScene r({32, 16}, {32, 16});
  r.scene->addChild(LayerColor::create({0, 0, 255, 255}, {32, 16}));
  // The raw pointer is taken before the move below, which hands the renderer to the engine and
  // leaves r.renderer empty. It stays usable while the engine keeps that renderer.
  auto* renderer = r.renderer.get();
  renderer->captureAfterFrame(dir / "third.png", 3);
  renderer->captureAtSeconds(dir / "half-second.png", 0.5);
  // Ends the run once both captures are done, long before the 60 s asked for.
  renderer->setEndAfterCaptures(true);
  r.t.engine.setRenderer(std::move(r.renderer));

  r.t.engine.runFor(60);
  EXPECT_TRUE(r.t.engine.director().hasEnded());
  EXPECT_EQ(renderer->capturesWritten(), 2);
  // Frames every 1/30 s from 0: the first at or after 0.5 s is the 16th.
  EXPECT_NEAR(r.t.clock.now(), 0.5, 1.0 / 30 + 1e-9);
  EXPECT_GE(r.t.clock.now(), 0.5 - 1e-9);
  EXPECT_EQ(r.t.engine.framesDrawn(), renderer->frames());
  std::string error;
  for (const char* name : {"third.png", "half-second.png"}) {
    auto img = decodePng(dir.read(name), error);
    ASSERT_TRUE(img) << name << ": " << error;
    // The length is given because the expected pixel, opaque blue, starts with zero bytes.
    EXPECT_EQ(img->rgba.substr(0, 4), std::string("\0\0\xff\xff", 4)) << name;
  }
}

TEST(PngOutput, AFailedCaptureIsReportedAndStillEndsTheRun) {
  TempDir dir;
  RenderScene r({8, 8}, {8, 8});
  auto* renderer = r.renderer.get();
  renderer->captureAfterFrame(dir / "no/such/dir.png", 1);
  renderer->setEndAfterCaptures(true);
  r.t.engine.setRenderer(std::move(r.renderer));
  // A failed capture counts as done, so the run ends after the first frame instead of going on for
  // 10 s.
  r.t.engine.runFor(10);
  EXPECT_TRUE(r.t.engine.director().hasEnded());
  EXPECT_EQ(renderer->capturesWritten(), 0);
  EXPECT_EQ(renderer->captureErrors().size(), 1u);
  EXPECT_EQ(r.t.engine.framesDrawn(), 1);
}

// The colour of a written picture's top-left pixel.
std::string firstPixel(const TempDir& dir, const std::string& name) {
  std::string error;
  auto img = decodePng(dir.read(name), error);
  EXPECT_TRUE(img) << name << ": " << error;
  // A picture that does not decode gives an empty string, which matches no colour, so the caller's
  // comparison fails too.
  return img ? img->rgba.substr(0, 4) : std::string();
}

TEST(FrameSeries, WritesANumberedPictureEveryIntervalOfTheRun) {
  TempDir dir;
  RenderScene r({32, 16}, {32, 16});
  auto layer = LayerColor::create({255, 0, 0, 255}, {32, 16});
  r.scene->addChild(layer);
  auto* renderer = r.renderer.get();
  // In 2.1 s the interval of 0.5 falls due at 0, 0.5, 1.0, 1.5 and 2.0, which makes five pictures.
  renderer->recordFrames(dir.path(), 0.5);
  r.t.engine.setRenderer(std::move(r.renderer));
  // Blue from 0.75 s on: the pictures of 0, 0.5 show red, those of 1.0 to 2.0 blue.
  r.t.engine.scheduler().scheduleAfter(0.75, [&] { layer->setColor({0, 0, 255}); });
  r.t.engine.runFor(2.1);

  ASSERT_TRUE(renderer->frameSeries());
  EXPECT_EQ(renderer->frameSeries()->written(), 5);
  EXPECT_EQ(renderer->frameSeries()->error(), "");
  auto names = entries(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "frame-000003.png",
                                             "frame-000004.png", "frame-000005.png"}));
  const std::string red("\xff\0\0\xff", 4), blue("\0\0\xff\xff", 4);
  // Numbers start at 1, so picture 2 is from 0.5 s, before the change at 0.75 s, and picture 3 is
  // from 1.0 s.
  EXPECT_EQ(firstPixel(dir, "frame-000002.png"), red);
  EXPECT_EQ(firstPixel(dir, "frame-000003.png"), blue);
}

TEST(FrameSeries, SlowFramesSkipTheTimesTheyMissAndNumberOnWithoutGaps) {
  Framebuffer frame;
  frame.resize(4, 4);
  frame.clear({9, 9, 9, 255});
  struct Case {
    // Due times stay on a grid that starts at the first frame. After 12.35 the next is 13, not
    // 13.35, so the frame at 13 is written and the one at 13.5 is not. With 0.25, the frames at
    // 0.2 and 0.3 come too early. An interval of 0 takes each frame, even two with the same time.
    double every;
    std::vector<double> frames;  // times of the frames offered
    long written;
  } cases[] = {
      {1, {10, 10.1, 12.35, 12.4, 13, 13.5}, 3},  // 10, 12.35 (for 11 and 12), 13
      {0, {0, 0, 0.01}, 3},                       // every frame
      {0.25, {0, 0.2, 0.25, 0.3}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.every);
    TempDir out;
    FrameSeries series(out.path(), c.every);
    for (double t : c.frames) series.offer(frame, t);
    EXPECT_EQ(series.written(), c.written);
    EXPECT_EQ(entries(out.path()).size(), static_cast<std::size_t>(c.written));
    // As many files as pictures written, with the last number equal to that count, means the
    // numbering has no gap.
    EXPECT_TRUE(std::filesystem::exists(series.pathOf(c.written))) << series.pathOf(c.written);
  }
}

TEST(FrameSeries, TheFirstFailedWriteStopsTheSeriesWithItsReason) {
  TempDir dir;
  Framebuffer frame;
  frame.resize(4, 4);
  frame.clear({9, 9, 9, 255});
  // The folder does not exist yet and the series does not create it, so the first write fails.
  FrameSeries series(dir / "gone", 0);
  series.offer(frame, 0);
  EXPECT_EQ(series.written(), 0);
  EXPECT_NE(series.error().find("gone/frame-000001.png"), std::string::npos) << series.error();
  // Once the folder is there, still nothing: no later picture leaves a gap before it.
  std::filesystem::create_directories(dir / "gone");
  series.offer(frame, 1);
  // The error is permanent: the folder now exists, yet the second frame is not written.
  EXPECT_EQ(series.written(), 0);
  EXPECT_TRUE(entries(dir / "gone").empty());
}

}  // namespace
}  // namespace preflight
