// The hand-over to the game: archives by word size, the opening video, GameApp.
#include <filesystem>

#include "LaunchFixture.h"
#include "scene/UpdateScene.h"

namespace preflight::test {
namespace {

// One frame is about 0.0333 s. That puts the hand-over at about 0.2333 s and a game start one
// frame later at about 0.2667 s.
constexpr double kFrame = 1.0 / 30;
// With equal tags the area list (one frame after the splash's 0.2 s) hands over at once.
constexpr double kHandOverAt = 0.2 + kFrame;

class HandOverTest : public LaunchFixture {
 protected:
  // The stored tag is the app version, an underscore and the resource version, equal to what
  // areaList() announces by default. No release is published, so a launch that tried to update
  // would fail.
  void upToDate() {
    sim.store.set("resversion", "1.2.0_1.0.5");
    serveAreaList(areaList());
  }
  // Has to be called before launch(), while the package is still being put together.
  void withVideo() { sim.addAppFile("res/open.mp4", "movie bytes"); }
};

TEST_F(HandOverTest, GameStartsOneFrameAfterTheVideoThatOutlastedTheUpdate) {
  withVideo();
  serveAreaList(areaList());
  publish(kReleaseFiles);
  launch();
  // Still within the splash's 0.2 s: the player has to exist before the area list is even
  // requested.
  runFor(0.1);
  ASSERT_EQ(video.playersMade(), 1u);
  video.emitLast(VideoState::Playing);
  runFor(20);

  EXPECT_EQ(sim.store.get("resversion", ""), "1.2.0_1.0.5") << "the update is done";
  EXPECT_TRUE(gameStarts.empty()) << "never while the video plays";
  EXPECT_EQ(sim.device.keepScreenOnCalls(), (std::vector<bool>{true, false}))
      << "the screen may sleep again from the start of the hand-over";

  // Sending the state does not advance the clock, so the start is measured from the very moment
  // the video ends.
  double endedAt = now();
  video.emitLast(VideoState::Completed);
  runFor(5);
  ASSERT_EQ(gameStarts.size(), 1u);
  // The start comes with the next frame, not inside the video's callback. The tolerance only
  // absorbs floating-point error.
  EXPECT_NEAR(gameStarts[0].time, endedAt + kFrame, 1e-9);
}

TEST_F(HandOverTest, VideoOverBeforeTheHandOverDoesNotHoldTheGame) {
  withVideo();
  upToDate();
  launch();
  runFor(0.1);
  // The video ends at 0.1 s, ahead of the hand-over at about 0.2333 s. The launcher must remember
  // that, since no further video event will arrive to release the game.
  video.emitLast(VideoState::Completed);
  runFor(5);
  ASSERT_EQ(gameStarts.size(), 1u);
  EXPECT_NEAR(gameStarts[0].time, kHandOverAt + kFrame, 1e-9);
}

struct PauseCase {
  const char* name;
  TargetPlatform platform;
  bool gameStartsOnPause;
};
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class PauseTest : public HandOverTest, public ::testing::WithParamInterface<PauseCase> {};

// On IPhone and IPad a paused video goes on holding the game, and Completed releases it. On
// Android the pause already counts as the end, so the later Completed must not start a second
// game. Both paths finish with one start.
TEST_P(PauseTest, PauseEndsTheVideoOnlyOffIPhoneAndIPad) {
  sim.system.setTargetPlatform(GetParam().platform);
  withVideo();
  upToDate();
  launch();
  runFor(0.1);
  video.emitLast(VideoState::Playing);
  runFor(1);
  video.emitLast(VideoState::Paused);
  runFor(10);
  EXPECT_EQ(gameStarts.size(), GetParam().gameStartsOnPause ? 1u : 0u);

  video.emitLast(VideoState::Completed);
  runFor(1);
  EXPECT_EQ(gameStarts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Platforms, PauseTest,
                         ::testing::Values(PauseCase{"IPhone", TargetPlatform::IPhone, false},
                                           PauseCase{"IPad", TargetPlatform::IPad, false},
                                           PauseCase{"Android", TargetPlatform::Android, true}),
                         [](const ::testing::TestParamInfo<PauseCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(HandOverTest, StoppedBeforePlayingEndsTheVideoOnce) {
  withVideo();
  serveAreaList(areaList());
  publish(kReleaseFiles);
  launch();
  runFor(20);  // the video never reports playing; the update finishes meanwhile
  ASSERT_TRUE(gameStarts.empty());
  // Copied now, because the player's count may still grow after the stop.
  int restarts = video.player(0).plays;
  EXPECT_GT(restarts, 2) << "the watchdog keeps restarting a video that never played";

  double stoppedAt = now();
  video.emitLast(VideoState::Stopped);
  runFor(10);
  ASSERT_EQ(gameStarts.size(), 1u);
  EXPECT_NEAR(gameStarts[0].time, stoppedAt + kFrame, 1e-9);
  // Allows for a single further play around the stop, but not for a watchdog that goes on
  // restarting.
  EXPECT_LE(video.player(0).plays, restarts + 1) << "the watchdog is over";
}

TEST_F(HandOverTest, ASecondCallDoesNothing) {
  upToDate();
  launch();
  runFor(3);
  ASSERT_EQ(gameStarts.size(), 1u);
  // Archive loads are compared as well as starts, so a repeated call that loads archives without
  // starting a game is also caught.
  std::size_t archiveLoads = script().archiveLoads().size();

  controller()->runRootScene();
  runFor(3);
  EXPECT_EQ(gameStarts.size(), 1u);
  EXPECT_EQ(script().archiveLoads().size(), archiveLoads);
}

// A device and what it should load. archives is in load order, and gameWordSize is the value the
// fixture's GameClient in the chosen game archive records when it starts.
struct WordSizeCase {
  const char* name;
  TargetPlatform platform;
  int longBytes;
  std::vector<std::string> archives;
  int gameWordSize;
};
void PrintTo(const WordSizeCase& c, std::ostream* os) { *os << c.name; }

class WordSizeTest : public HandOverTest, public ::testing::WithParamInterface<WordSizeCase> {};

TEST_P(WordSizeTest, ArchivesFollowTheWordSize) {
  const WordSizeCase& c = GetParam();
  sim.system.setTargetPlatform(c.platform);
  sim.system.setNativeLongBytes(c.longBytes);
  upToDate();
  launch();
  runFor(3);

  std::vector<std::string> expected;
  for (const std::string& a : c.archives) expected.push_back(packaged(a));
  // Compares the whole list, so a wrong order or an extra archive fails too.
  EXPECT_EQ(script().archiveLoads(), expected);
  ASSERT_EQ(gameStarts.size(), 1u);
  // This value comes from the game that ran and the next one from the controller; the two have to
  // agree.
  EXPECT_EQ(gameStarts[0].wordSize, c.gameWordSize);
  EXPECT_EQ(controller()->wordSize(), c.gameWordSize);
}

// The Android case has 8-byte longs like IPhone64 and still expects 32, so the platform outweighs
// the size of a long there.
INSTANTIATE_TEST_SUITE_P(
    Devices, WordSizeTest,
    ::testing::Values(
        WordSizeCase{"IPhone64", TargetPlatform::IPhone, 8, {"framework64.zip", "game64.zip"}, 64},
        WordSizeCase{"IPad32", TargetPlatform::IPad, 4, {"framework.zip", "game.zip"}, 32},
        WordSizeCase{"AndroidIsAlways32", TargetPlatform::Android, 8, {"framework.zip", "game.zip"}, 32}),
    [](const ::testing::TestParamInfo<WordSizeCase>& p) { return std::string(p.param.name); });

TEST_F(HandOverTest, A64BitProcessNeverFallsBackToThe32BitArchives) {
  sim.system.setTargetPlatform(TargetPlatform::IPhone);
  sim.system.setNativeLongBytes(8);
  // The script host still knows this archive, since each new process registers it. The file
  // missing from disk is what keeps it from being loaded.
  std::filesystem::remove(packaged("framework64.zip"));
  upToDate();
  launch();
  runFor(3);

  EXPECT_EQ(script().archiveLoads(), (std::vector<std::string>{packaged("game64.zip")}));
  // Without the framework the game cannot start; the error surfaces and the loading scene stays.
  EXPECT_TRUE(gameStarts.empty());
  // ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(script().reportedErrors().empty());
  EXPECT_EQ(script().reportedErrors().back(), "module 'framework.init' not found");
  EXPECT_EQ(proc->engine.director().runningScene(), controller()->us());
}

TEST_F(HandOverTest, WithoutArchivesTheGameIsFoundByTheOrdinarySearch) {
  for (const char* a : {"framework.zip", "game.zip"}) std::filesystem::remove(packaged(a));
  upToDate();
  launch();
  // launch() creates a fresh script host, so modules can be added only after it, and before the
  // frames in which the game loads. The word size 0 marks a start that came from no archive.
  for (const char* name : kFrameworkInitModules) script().addModule(name, {});
  script().addModule("GameClient", {{{"start", [this] { gameStarts.push_back({now(), 0}); }}}, nullptr});
  runFor(3);

  EXPECT_TRUE(script().archiveLoads().empty());
  ASSERT_EQ(gameStarts.size(), 1u);
  EXPECT_NEAR(gameStarts[0].time, kHandOverAt + kFrame, 1e-9);
}

TEST_F(HandOverTest, ADownloadedGameArchiveShadowsThePackagedOne) {
  serveAreaList(areaList());
  std::vector<ServedFile> release = kReleaseFiles;
  // Makes the update save a game.zip below the download root, next to the packaged one that stays
  // in place.
  release.push_back({"game.zip", "PK newer archive"});
  publish(release);
  launch();
  // Registered after launch() because the script host is new for each process. The 1000 is a
  // marker that neither packaged game uses.
  script().addArchive(downloadRoot() + "game.zip", {{"GameClient",
                                                     {{{"start",
                                                        [this] {
                                                          gameStarts.push_back({now(), 1000});
                                                        }}},
                                                      nullptr}}});
  runFor(10);

  // The release holds no framework.zip, so the framework still comes from the package while the
  // game comes from the download.
  EXPECT_EQ(script().archiveLoads(),
            (std::vector<std::string>{packaged("framework.zip"), downloadRoot() + "game.zip"}));
  ASSERT_EQ(gameStarts.size(), 1u);
  EXPECT_EQ(gameStarts[0].wordSize, 1000) << "the downloaded game runs";
}

}  // namespace
}  // namespace preflight::test
