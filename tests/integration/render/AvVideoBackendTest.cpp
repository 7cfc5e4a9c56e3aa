/*
 * Plays a generated one-second movie through AvVideoBackend inside an engine driven by a test
 * clock, and checks the reported states, their times and the colour at the centre of the software
 * framebuffer. The AvVideo fixture writes the files, wires renderer, backend, scene and widget
 * together, and its state callback fills the list of reports. A test sets a file name, calls
 * play() and then advances the engine; no report is expected before the engine runs.
 */
#include <gtest/gtest.h>

#include "MovieFile.h"
#include "engine/Scene.h"
#include "engine/VideoPlayer.h"
#include "engine/render/SoftwareRenderer.h"
#include "platform/desktop/AvVideoBackend.h"
#include "support/TempDir.h"
#include "unit/engine/RenderFixtures.h"

namespace preflight {
namespace {

constexpr Color3B kRed{255, 0, 0};
constexpr Color3B kBlue{0, 0, 255};

struct Report {
  VideoState state;
  double at;
};

// A 64 x 48 frame showing one video widget over the whole screen; a movie of
// 5 red frames then 5 blue ones at 10 frames a second (1 s in all).
class AvVideo : public ::testing::Test {
 protected:
  explicit AvVideo(AvMovie::Mode mode = AvMovie::Mode::Pictures) : backend(mode) {
    std::vector<Color3B> frames(5, kRed);
    frames.resize(10, kBlue);
    // EXPECT and not ASSERT, since a fatal gtest assertion cannot be used in a constructor.
    EXPECT_TRUE(test::writeMovie(dir / "open.mp4", frames));
    dir.put("not-a-movie.mp4", "just text, no movie in here");
    auto& d = t.engine.director();
    d.setFrameSize({64, 48});
    d.setDesignResolutionSize(64, 48, ResolutionPolicy::NoBorder);
    auto r = std::make_unique<SoftwareRenderer>(t.files, t.clock);
    // The engine takes ownership on the next line; this plain pointer is kept so that centre() can
    // read the framebuffer.
    renderer = r.get();
    t.engine.setRenderer(std::move(r));
    backend.attach(t.engine.scheduler());
    d.runWithScene(scene);
    widget = makeWidget();
  }

  std::shared_ptr<VideoPlayer> makeWidget() {
    auto w = VideoPlayer::create(backend, t.files);
    w->setFullScreenEnabled(true);
    w->setKeepAspectRatioEnabled(false);
    w->setContentSize({64, 48});
    w->setPosition(32, 24);
    w->setStateCallback([this](VideoState s) { reports.push_back({s, t.clock.now()}); });
    scene->addChild(w);
    return w;
  }

  Color4B centre() const { return renderer->framebuffer().pixel(32, 24); }
  std::vector<VideoState> states() const {
    std::vector<VideoState> out;
    for (auto& r : reports) out.push_back(r.state);
    return out;
  }

  preflight::testing::TempDir dir;
  test::TestPlatform t;
  AvVideoBackend backend;
  SoftwareRenderer* renderer = nullptr;
  std::shared_ptr<Scene> scene = Scene::create();
  std::shared_ptr<VideoPlayer> widget;
  std::vector<Report> reports;
};

// The thresholds are wide because the colours pass through lossy MPEG-4 and a YUV conversion, so
// pure red need not come back as exactly 255, 0, 0.
bool reddish(Color4B c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool bluish(Color4B c) { return c.b > 200 && c.r < 60 && c.g < 60; }

TEST_F(AvVideo, PlaysInStepWithTheClockAndCompletesAtTheEnd) {
  widget->setFileName(dir / "open.mp4");
  widget->play();
  EXPECT_TRUE(reports.empty());  // never from inside play()
  t.engine.runFor(0.2);
  ASSERT_EQ(states(), std::vector<VideoState>{VideoState::Playing});
  EXPECT_EQ(reports[0].at, 0);
  EXPECT_TRUE(reddish(centre())) << centre();
  // 0.7 s falls in frame 7, and frames 5 to 9 are blue; the check at 0.2 s fell in frame 2, still
  // red.
  t.engine.runUntil(0.7);
  EXPECT_TRUE(bluish(centre())) << centre();
  EXPECT_EQ(backend.playing(), 1u);

  t.engine.runUntil(1.5);
  ASSERT_EQ(states(), (std::vector<VideoState>{VideoState::Playing, VideoState::Completed}));
  // The last frame shows from 0.9 s for a tenth of a second; the end is seen
  // at the first drawn frame after that.
  EXPECT_GE(reports[1].at, 1.0 - 1e-9);
  EXPECT_LE(reports[1].at, 1.0 + 1.0 / 30 + 1e-9);
  EXPECT_EQ(backend.playing(), 0u);
}

TEST_F(AvVideo, FilesThatAreNoMoviesReportFailedAndNothingElse) {
  for (std::string name : {dir / "missing.mp4", dir / "not-a-movie.mp4", std::string("")}) {
    // One widget serves all the names, so the reports of the name before must not count.
    reports.clear();
    widget->setFileName(name);
    widget->play();
    EXPECT_TRUE(reports.empty());
    t.engine.runFor(0.5);
    EXPECT_EQ(states(), std::vector<VideoState>{VideoState::Failed}) << name;
    EXPECT_EQ(widget->picture(), nullptr);
  }
}

TEST_F(AvVideo, DamagedFramesAreSkippedAndTheMovieStillEnds) {
  std::string bytes = dir.read("open.mp4");
  // The frames lie after the 32-byte file header and the 8-byte data box header.
  ASSERT_GT(bytes.size(), 200u);
  // Overwrites 92 bytes from offset 48, leaving the first 8 bytes of the data box's contents as
  // they were; the size check above keeps the writes in bounds.
  for (std::size_t i = 48; i < 140; ++i) bytes[i] = static_cast<char>(0x5a ^ i);
  dir.put("damaged.mp4", bytes);
  widget->setFileName(dir / "damaged.mp4");
  widget->play();
  t.engine.runFor(2);
  EXPECT_EQ(states(), (std::vector<VideoState>{VideoState::Playing, VideoState::Completed}));
}

TEST_F(AvVideo, StopReportsStoppedOnlyWhilePlaying) {
  widget->stop();
  t.engine.runFor(0.1);
  EXPECT_TRUE(reports.empty());
  widget->setFileName(dir / "open.mp4");
  widget->play();
  t.engine.runFor(0.3);
  widget->stop();
  // Runs well past the point where the movie would have ended, so a late Completed would show up.
  t.engine.runFor(2);
  EXPECT_EQ(states(), (std::vector<VideoState>{VideoState::Playing, VideoState::Stopped}));
  EXPECT_EQ(backend.playing(), 0u);
}

TEST_F(AvVideo, PlayAgainStartsOverFromTheFirstFrame) {
  widget->setFileName(dir / "open.mp4");
  widget->play();
  t.engine.runUntil(0.7);
  ASSERT_TRUE(bluish(centre())) << centre();
  widget->play();
  // The clock reaches 0.9 s here, where the first playback would still show blue; red proves that
  // the position went back to the start.
  t.engine.runFor(0.2);
  EXPECT_TRUE(reddish(centre())) << centre();
  t.engine.runFor(2);
  EXPECT_EQ(states(),
            (std::vector<VideoState>{VideoState::Playing, VideoState::Playing, VideoState::Completed}));
  EXPECT_NEAR(reports[2].at, 0.7 + 1.0, 1.0 / 30 + 1e-9);
}

TEST_F(AvVideo, AGoneWidgetHearsNothing) {
  widget->setFileName(dir / "open.mp4");
  widget->play();
  widget->removeFromParent();
  // The fixture's own pointer has to go too, or it would keep the widget alive after it leaves the
  // scene.
  widget.reset();  // before the PLAYING report is delivered
  t.engine.runFor(2);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(backend.playing(), 0u);
}

class AvVideoTimeOnly : public AvVideo {
 protected:
  AvVideoTimeOnly() : AvVideo(AvMovie::Mode::TimeOnly) {}
};

TEST_F(AvVideoTimeOnly, KeepsTimeWithoutPictures) {
  widget->setFileName(dir / "open.mp4");
  widget->play();
  t.engine.runFor(0.5);
  EXPECT_EQ(widget->picture(), nullptr);
  // Opaque black: the widget covers the screen but has no picture to draw.
  EXPECT_EQ(centre(), (Color4B{0, 0, 0, 255}));
  t.engine.runFor(1);
  ASSERT_EQ(states(), (std::vector<VideoState>{VideoState::Playing, VideoState::Completed}));
  EXPECT_GE(reports[1].at, 1.0 - 1e-9);
  EXPECT_LE(reports[1].at, 1.0 + 1.0 / 30 + 1e-9);
}

}  // namespace
}  // namespace preflight
