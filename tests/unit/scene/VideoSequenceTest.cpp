/*
 * Drives the opening video through a simulated backend and checks how the scene creates, restarts,
 * ends and removes its widget. start() loads the scene with an empty splash callback and runs one
 * frame, so the player exists when a test goes on. The test then sends backend states with
 * emitLast() and compares the player's record, the end callback and the report requests. Until a
 * Playing state arrives, a watchdog on the widget keeps restarting playback.
 */
#include <gtest/gtest.h>

#include "SceneWorld.h"

namespace preflight {
namespace {

using test::SceneWorld;

constexpr double kCreated = 1.0 / 60;  // the widget's creation after an empty splash list

struct VideoWorld : SceneWorld {
  explicit VideoWorld(Size frame = {960, 540}) : SceneWorld(frame) {
    addVideoFile();
    settings.set("LOGLEVEL", 2);
  }
  std::shared_ptr<UpdateScene> start() {
    // Kept in a member so that waitForVideoEnd() can reach the scene; start() therefore has to
    // come first.
    us = module.load();
    us->onSplashEnd = [] {};
    engine.director().runWithScene(us);
    engine.runUntil(kCreated);
    return us;
  }
  void waitForVideoEnd() {
    us->onVideoEnd = [this] { videoEnds.push_back(now()); };
  }
  // The record of the first player made. It can still be read after the native player is
  // destroyed, which a test below relies on.
  const sim::SimVideoRecord& player() const { return video.player(0); }
  std::shared_ptr<UpdateScene> us;
  std::vector<double> videoEnds;
};

TEST(OpeningVideo, WidgetCoversTheScreenAndPlaysTheOpeningFile) {
  VideoWorld w({800, 600});
  auto us = w.start();
  ASSERT_TRUE(us->videoPlayer());
  ASSERT_EQ(w.video.playersMade(), 1u);
  const VideoPlayer& v = *us->videoPlayer();
  EXPECT_EQ(v.parent(), us.get());
  EXPECT_EQ(v.position(), (Vec2{480, 360}));
  EXPECT_EQ(v.anchorPoint(), (Vec2{0.5, 0.5}));
  // An 800 x 600 window has a 960 x 720 design size. The widget fills all of it, and with
  // keepAspect off the picture is stretched to fit.
  EXPECT_EQ(v.contentSize(), (Size{960, 720}));
  EXPECT_FALSE(w.player().keepAspect);
  EXPECT_TRUE(w.player().fullScreen);
  EXPECT_EQ(w.player().files, (std::vector<std::string>{w.sim.appRoot() + "res/open.mp4"}));
  EXPECT_EQ(w.player().plays, 1);
  EXPECT_EQ(w.player().bounds, (Rect{0, 0, 960, 720}));
}

TEST(OpeningVideo, NoPlayerOrNoFileMeansNoVideoAndTheSplashStillEnds) {
  // One pass has a backend but no file, the other a file but no backend. Either lack alone must
  // prevent the video.
  for (bool hasBackend : {false, true}) {
    SceneWorld w;
    if (hasBackend) {
      ASSERT_FALSE(w.sim.fs.exists("res/open.mp4"));
    } else {
      w.addVideoFile();
      w.platform.video = nullptr;
    }
    auto us = w.module.load();
    int ends = 0;
    us->onSplashEnd = [&ends] { ++ends; };
    w.engine.director().runWithScene(us);
    w.engine.runFor(2);
    EXPECT_FALSE(us->playing()) << hasBackend;
    EXPECT_FALSE(us->videoPlayer()) << hasBackend;
    EXPECT_EQ(w.video.playersMade(), 0u) << hasBackend;
    EXPECT_EQ(ends, 1) << hasBackend;
  }
}

TEST(OpeningVideo, ShowVideoASecondTimeDoesNothing) {
  VideoWorld w;
  auto us = w.start();
  us->showVideo();
  w.engine.runFor(3);
  EXPECT_EQ(w.video.playersMade(), 1u);
}

TEST(OpeningVideo, WatchdogRestartsAWidgetThatNeverStarts) {
  VideoWorld w;
  auto us = w.start();
  // The first check comes 1/30 s after creation and later ones 1 + 1/30 s apart: about 0.05, 1.083
  // and 2.117.
  const double checks[] = {kCreated + 1.0 / 30, kCreated + 2 * (1.0 / 30) + 1, kCreated + 3 * (1.0 / 30) + 2};
  int expected = 1;
  for (double at : checks) {
    w.engine.runUntil(at - 0.001);
    EXPECT_EQ(w.player().plays, expected) << at;
    w.engine.runUntil(at + 1e-9);
    EXPECT_EQ(w.player().plays, ++expected) << at;
    // Each restart hands the file to the player again before playing, so files and plays grow
    // together.
    EXPECT_EQ(w.player().files.size(), static_cast<std::size_t>(expected));
  }
  EXPECT_TRUE(us->videoPlayer());
}

TEST(OpeningVideo, PlayingIsReportedAndTheNextCheckEndsTheWatchdog) {
  VideoWorld w;
  auto us = w.start();
  ASSERT_TRUE(w.video.emitLast(VideoState::Playing));
  EXPECT_EQ(w.reportEvents(), (std::vector<std::string>{"playvideo"}));
  w.engine.runFor(10);
  EXPECT_EQ(w.player().plays, 1);
  // The watchdog runs as an action on the widget, so none left means it has stopped by itself.
  EXPECT_EQ(us->videoPlayer()->numberOfRunningActions(), 0u);
  EXPECT_TRUE(us->videoPlayer());
}

TEST(OpeningVideo, CompletedEndsTheVideoOnceAndRemovesTheWidgetLater) {
  VideoWorld w;
  auto us = w.start();
  w.video.emitLast(VideoState::Playing);
  w.engine.runUntil(3);
  w.waitForVideoEnd();
  // Held here because the scene lets go of the widget at once, while the node stays attached for
  // another 0.1 s.
  auto widget = us->videoPlayer();
  w.video.emitLast(VideoState::Completed);
  EXPECT_FALSE(us->videoPlayer());
  EXPECT_EQ(w.videoEnds, (std::vector<double>{3}));
  EXPECT_FALSE(us->onVideoEnd);
  w.video.emitLast(VideoState::Stopped);  // a second end: nothing more to call
  EXPECT_EQ(w.videoEnds.size(), 1u);
  w.engine.runUntil(3.099);
  EXPECT_EQ(widget->parent(), us.get());
  w.engine.runUntil(3.1);
  EXPECT_FALSE(widget->parent());
  // The second end is still reported, although the callback had been cleared after its first call.
  EXPECT_EQ(w.reportEvents(), (std::vector<std::string>{"playvideo", "playvideoover", "playvideoover"}));
}

TEST(OpeningVideo, StoppedBeforePlayingEndsItOnceAndTheWidgetStillGoes) {
  VideoWorld w;
  auto us = w.start();
  w.waitForVideoEnd();
  auto widget = us->videoPlayer();
  // Just before the first watchdog check, which then falls inside the 0.1 s
  // before the widget's removal.
  w.engine.runUntil(kCreated + 1.0 / 30 - 0.05);
  w.video.emitLast(VideoState::Stopped);
  EXPECT_FALSE(us->videoPlayer());
  EXPECT_EQ(w.videoEnds.size(), 1u);
  w.engine.runFor(3);
  EXPECT_EQ(w.videoEnds.size(), 1u);
  // The check is due at 1/60 + 1/30 = 0.05, before the widget is gone, so it must notice that the
  // video has ended.
  EXPECT_EQ(w.player().plays, 1);  // the check did not restart it
  EXPECT_FALSE(widget->parent());
  widget.reset();  // nothing else holds it, so the native player goes too
  EXPECT_TRUE(w.player().destroyed);
  EXPECT_EQ(w.reportEvents(), (std::vector<std::string>{"playvideoover"}));
}

struct PauseCase {
  TargetPlatform platform;
  bool ends;
};

class PausedVideo : public testing::TestWithParam<PauseCase> {};

// A pause that ends the video calls onVideoEnd but sends no playvideoover, so the reports are the
// same on every platform tested.
TEST_P(PausedVideo, EndsTheVideoExceptOnIPhoneAndIPad) {
  VideoWorld w;
  w.sim.system.setTargetPlatform(GetParam().platform);
  auto us = w.start();
  w.video.emitLast(VideoState::Playing);
  w.waitForVideoEnd();
  w.video.emitLast(VideoState::Paused);
  w.engine.runFor(5);
  EXPECT_EQ(!us->videoPlayer(), GetParam().ends);
  EXPECT_EQ(w.videoEnds.size(), GetParam().ends ? 1u : 0u);
  EXPECT_EQ(w.reportEvents(), (std::vector<std::string>{"playvideo"}));
}

INSTANTIATE_TEST_SUITE_P(Platforms, PausedVideo,
                         testing::Values(PauseCase{TargetPlatform::IPhone, false},
                                         PauseCase{TargetPlatform::IPad, false},
                                         PauseCase{TargetPlatform::Android, true},
                                         PauseCase{TargetPlatform::Windows, true}));

TEST(OpeningVideo, PausedOnIPhoneBeforePlayingLeavesTheWatchdogRestarting) {
  VideoWorld w;
  w.sim.system.setTargetPlatform(TargetPlatform::IPhone);
  auto us = w.start();
  w.video.emitLast(VideoState::Paused);
  w.engine.runFor(2);
  // One play at creation plus the checks at about 0.05 and 1.083. The clock stops near 2.017,
  // before the third check at 2.117.
  EXPECT_EQ(w.player().plays, 3);
  EXPECT_TRUE(us->videoPlayer());
}

TEST(OpeningVideo, FailureEndsTheVideoWithoutAReport) {
  VideoWorld w;
  auto us = w.start();
  w.waitForVideoEnd();
  w.video.emitLast(VideoState::Failed);
  EXPECT_FALSE(us->videoPlayer());
  EXPECT_EQ(w.videoEnds.size(), 1u);
  w.engine.runFor(2);
  EXPECT_TRUE(w.reportEvents().empty());
  // A failed video is over for good: the watchdog must not try the file again.
  EXPECT_EQ(w.player().plays, 1);
}

}  // namespace
}  // namespace preflight
