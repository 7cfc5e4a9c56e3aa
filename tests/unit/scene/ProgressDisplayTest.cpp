/*
 * Checks how the loading scene turns updater events into a status line, a progress bar and
 * changing tips. Events enter through _updateHandler() as a name and a value. Progress values give
 * the percentage, while the speed shown comes from the updater's scheduler. Simulated engine time
 * drives the refresh of the speed, the tips and the delayed success handler, so tests must run the
 * engine to see those. "downloadStart" starts the refresh, and the first progress builds the bar
 * and the tip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "SceneWorld.h"
#include "engine/NineSliceSprite.h"
#include "scene/StatusText.h"
#include "scene/UpDateTipS.h"

namespace preflight {
namespace {

using test::SceneWorld;

// Puts the two numbers into the variant that "progress" expects; the other events here carry a
// string.
StatusValue progress(double downloaded, double total) { return ProgressValue{downloaded, total}; }

// Names in child order, so that one comparison covers which nodes were built, how many, and in
// what order.
std::vector<std::string> childNames(const Node& n) {
  std::vector<std::string> names;
  for (const auto& c : n.children()) names.push_back(c->name());
  return names;
}

struct StatusCase {
  const char* name;
  double speed;  // the updater's estimate at "downloadStart"
  double downloaded, total;
  const char* line;
};

class StatusLine : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, ProgressShowsPercentAndSpeed) {
  const StatusCase& c = GetParam();
  SceneWorld w;
  auto us = w.enter();
  // Has to come before "downloadStart", where the estimate for the first text is read; a progress
  // event does not read it again.
  w.updater.scheduler().setSpeed(c.speed);
  us->_updateHandler("downloadStart", std::string("0/20"));
  us->_updateHandler("progress", progress(c.downloaded, c.total));
  EXPECT_EQ(us->_label()->string(), c.line);
  EXPECT_EQ(us->lastStatusEvent(), "progress");
}

INSTANTIATE_TEST_SUITE_P(Texts, StatusLine,
                         testing::Values(StatusCase{"OnePartOfTwenty", 153600, 1, 20, "5.00% (150KB/s)"},
                                         StatusCase{"UnderOneKilobyte", 1023, 10, 20, "50.00% (0KB/s)"},
                                         StatusCase{"AboveTheTotal", 2048, 30, 20, "100.00% (2KB/s)"},
                                         StatusCase{"ZeroTotalCountsAsDone", 4096, 0, 0, "100.00% (4KB/s)"},
                                         StatusCase{"FractionalSpeedIsCutDown", 2047.9, 1, 3,
                                                    "33.33% (1KB/s)"}),
                         [](const auto& param) { return param.param.name; });

TEST(StatusEvents, StateShowsItsTextAloneAndErrorIsOnlyStored) {
  SceneWorld w;
  auto us = w.enter();
  us->_updateHandler("state", std::string("Check updating resource"));
  EXPECT_EQ(us->_label()->string(), "Check updating resource");
  EXPECT_EQ(us->statusText(), "Check updating resource");

  // The error text replaces the stored status only; the label keeps the line the player last saw.
  us->_updateHandler("error", std::string("errorNetwork"));
  EXPECT_EQ(us->lastStatusEvent(), "error");
  EXPECT_EQ(us->statusText(), "errorNetwork");
  EXPECT_EQ(us->_label()->string(), "Check updating resource");

  // This event changes nothing but the name of the last event: its text is neither stored nor
  // shown.
  us->_updateHandler("uncompressStart", std::string("x"));
  EXPECT_EQ(us->lastStatusEvent(), "uncompressStart");
  EXPECT_EQ(us->statusText(), "errorNetwork");
  EXPECT_EQ(us->_label()->string(), "Check updating resource");
  // No download ran: nothing of the progress display exists.
  EXPECT_FALSE(us->barbg());
  EXPECT_FALSE(us->childByName("tip"));
}

// The version record is the launch controller's: the display only shows.
TEST(StatusEvents, SuccessLeavesTheVersionAloneAndCallsTheHandlerOnceAFrameLater) {
  SceneWorld w;
  auto us = w.enter();
  // A known old value makes any write to the version record visible, both right after the event
  // and at the time of the handler.
  w.sim.store.set("resversion", "old");
  std::vector<double> calls;
  std::string storedAtCall;
  us->addListener([&] {
    calls.push_back(w.now());
    storedAtCall = w.sim.store.get("resversion", "");
  });
  us->_updateHandler("success", std::string("Enter Game"));
  EXPECT_EQ(w.sim.store.get("resversion", ""), "old");
  EXPECT_EQ(us->statusText(), "Enter Game");
  // The success text is stored but not shown, so the label still has its initial text.
  EXPECT_EQ(us->_label()->string(), "Loading");
  // Arrives before the engine has run a frame, so two successes are pending when the handler
  // becomes due; it must still be called once.
  us->_updateHandler("success", std::string("Enter Game"));
  w.engine.runFor(2);
  ASSERT_EQ(calls.size(), 1u);
  // One frame at 30 frames per second.
  EXPECT_DOUBLE_EQ(calls[0], 1.0 / 30);
  EXPECT_EQ(storedAtCall, "old");
  // The handler is dropped after its call, so what it captured is not held any longer.
  EXPECT_FALSE(us->_succHandler());
}

TEST(SpeedRefresh, FollowsTheEstimateEverySecondAndIdlesAfterState) {
  SceneWorld w;
  auto us = w.enter();
  w.updater.scheduler().setSpeed(10 * 1024);
  us->_updateHandler("downloadStart", std::string("0/4"));
  // Passes the refresh tick at 1 s, which does nothing because no bytes have been reported yet.
  w.engine.runUntil(1.5);
  EXPECT_EQ(us->_label()->string(), "Loading");  // speed still 0: nothing to refresh

  us->_updateHandler("progress", progress(100, 400));
  EXPECT_EQ(us->_label()->string(), "25.00% (10KB/s)");
  w.updater.scheduler().setSpeed(20 * 1024);
  us->stopPerformWithDelay();  // the refresh belongs to the status line
  // Just past the tick at 2 s, which picks up the new estimate without another progress event.
  w.engine.runUntil(2.05);
  EXPECT_EQ(us->_label()->string(), "25.00% (20KB/s)");

  us->_updateHandler("state", std::string("Check updating resource"));
  w.updater.scheduler().setSpeed(30 * 1024);
  // Ticks go by while the estimate has changed to 30 KB/s, but after "state" they must not
  // overwrite its text.
  w.engine.runUntil(4.5);
  EXPECT_EQ(us->_label()->string(), "Check updating resource");

  // The next progress adds only the bytes since the previous one.
  us->_updateHandler("progress", progress(100, 400));
  // The speed here is the byte difference between two progress events: 100 - 100 = 0. The
  // percentage returns, but with the old 20KB/s, and the tick at 5 s stays idle.
  EXPECT_EQ(us->speed(), 0);
  EXPECT_EQ(us->_label()->string(), "25.00% (20KB/s)");
  w.engine.runUntil(5.5);
  EXPECT_EQ(us->_label()->string(), "25.00% (20KB/s)");
  us->_updateHandler("progress", progress(200, 400));
  // 200 - 100 = 100 bytes wake the refresh, so the tick at 6 s finally shows the 30KB/s set
  // earlier.
  EXPECT_EQ(us->speed(), 100);
  w.engine.runUntil(6.05);
  EXPECT_EQ(us->_label()->string(), "50.00% (30KB/s)");
}

TEST(SpeedRefresh, StopsOnSuccessAndTheStatusLineKeepsItsLastText) {
  SceneWorld w;
  auto us = w.enter();
  w.updater.scheduler().setSpeed(150 * 1024);
  // Two downloads, so two refreshes run.
  us->_updateHandler("downloadStart", std::string("0/2"));
  // A second start adds another refresh next to the first, and success has to stop both of them.
  us->_updateHandler("downloadStart", std::string("0/2"));
  us->_updateHandler("progress", progress(400, 400));
  EXPECT_EQ(us->_label()->string(), "100.00% (150KB/s)");
  us->_updateHandler("success", std::string("Enter Game"));
  w.updater.scheduler().setSpeed(300 * 1024);
  w.engine.runFor(5);
  EXPECT_EQ(us->_label()->string(), "100.00% (150KB/s)");
  // The refreshes run as actions on the label, so a count of 0 shows that none was left behind,
  // not merely that the text stayed the same.
  EXPECT_EQ(us->_label()->numberOfRunningActions(), 0u);
}

class ProgressLayout : public testing::TestWithParam<Size> {};

TEST_P(ProgressLayout, FirstProgressBuildsTheDisplayOnce) {
  SceneWorld w(GetParam());
  w.addProgressArt();
  auto us = w.enter();
  // Positions and sizes below follow from the design width, 960 or 990 for the two frames, and not
  // from the pixel width.
  const double width = us->display().width, cx = width / 2;
  us->_updateHandler("downloadStart", std::string("0/2"));
  us->_updateHandler("progress", progress(1, 4));
  auto built = childNames(*us);
  EXPECT_EQ(built, (std::vector<std::string>{"busy", "bar", "frame", "overlay", "band", "status", "version",
                                             "tip"}));

  ASSERT_TRUE(us->barbg());
  EXPECT_EQ(us->childByName("bar"), us->barbg());
  EXPECT_EQ(us->barbg()->position(), (Vec2{cx, 93}));
  // The bar leaves 380 units of the width free and the overlay 300: 580 and 660 for a width of
  // 960, 610 and 690 for 990.
  EXPECT_EQ(us->barbg()->contentSize(), (Size{width - 380, 19}));
  EXPECT_DOUBLE_EQ(us->barbg()->percent(), 25);
  auto barImage = std::dynamic_pointer_cast<NineSliceSprite>(us->barbg()->image());
  ASSERT_TRUE(barImage);
  EXPECT_EQ(barImage->capInsets(), (Rect{1, 0, 86, 19}));

  EXPECT_EQ(us->childByName("frame")->position(), (Vec2{cx, 100}));
  auto overlay = std::dynamic_pointer_cast<NineSliceSprite>(us->childByName("overlay"));
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->capInsets(), (Rect{58, 20, 50, 10}));
  EXPECT_EQ(overlay->contentSize(), (Size{width - 300, 61}));
  EXPECT_EQ(overlay->position(), (Vec2{cx, 93}));

  auto tip = std::dynamic_pointer_cast<Label>(us->childByName("tip"));
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->localZOrder(), 10);
  EXPECT_EQ(tip->position(), (Vec2{cx, 50}));
  EXPECT_EQ(tip->fontSize(), 22);
  EXPECT_EQ(tip->color(), (Color3B{249, 230, 203}));

  auto band = us->childByName("band");
  Rect b = band->boundingBox();
  // The band is stretched in width only, from its image size to the full design width, so it
  // reaches both edges and stands on the bottom.
  EXPECT_DOUBLE_EQ(band->scaleX(), width / test::kBandSize.width);
  EXPECT_EQ(band->scaleY(), 1);
  EXPECT_DOUBLE_EQ(b.x, 0);
  EXPECT_DOUBLE_EQ(b.maxX(), width);
  EXPECT_DOUBLE_EQ(b.y, 0);

  // 5 of 4 is limited to 100%, and a later progress must reuse the existing nodes.
  us->_updateHandler("progress", progress(5, 4));
  EXPECT_EQ(childNames(*us), built);
  EXPECT_DOUBLE_EQ(us->barbg()->percent(), 100);
}

// The first frame has the base proportions, the second is wider and gives a design width of 990.
INSTANTIATE_TEST_SUITE_P(Frames, ProgressLayout, testing::Values(Size{960, 540}, Size{495, 270}));

TEST(ProgressDisplay, MissingBarImageBuildsTheRestOnlyOnce) {
  SceneWorld w;
  w.addProgressArt();
  // Removed after the art was added and before the scene is entered, so the bar alone has no
  // image.
  std::filesystem::remove(w.sim.appRoot() + "image/ui/login/jdt-5.png");
  auto us = w.enter();
  us->setProgress(0.5);
  // The bar is still null at this call, so its absence cannot serve as the sign that nothing was
  // built yet; a second tip or frame would show that mistake.
  us->setProgress("0.75");
  EXPECT_FALSE(us->barbg());
  auto names = childNames(*us);
  EXPECT_EQ(std::count(names.begin(), names.end(), "tip"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "frame"), 1);
}

TEST(ProgressDisplay, RatioGivenAsText) {
  SceneWorld w;
  w.addProgressArt();
  auto us = w.enter();
  us->setProgress("0.75");
  EXPECT_DOUBLE_EQ(us->barbg()->percent(), 75);
  // Text that is no number counts as 0 and moves the bar back from 75, instead of leaving it or
  // throwing.
  us->setProgress("three quarters");
  EXPECT_DOUBLE_EQ(us->barbg()->percent(), 0);
}

TEST(ProgressDisplay, TipChangesEveryFiveSecondsFromTheList) {
  SceneWorld w;
  w.addProgressArt();
  auto us = w.enter();
  // Building at an odd moment shows that the five seconds count from the build and not from the
  // start of the engine.
  w.engine.runUntil(0.4);
  us->setProgress(0.1);
  const double built = w.now();
  auto tip = std::dynamic_pointer_cast<Label>(us->childByName("tip"));
  const std::set<std::string_view> known(UpDateTipS.begin(), UpDateTipS.end());
  ASSERT_TRUE(w.settings.get("tipsLang").isList());
  EXPECT_EQ(w.settings.get("tipsLang").asList().size(), kTipCount);

  std::string shown = tip->string();
  std::vector<double> changes;
  // The text is sampled every 0.25 s, so a change is noticed up to 0.25 s late; the tolerance in
  // the checks below allows for that. The ticks at 5, 10 and so on up to 55 give 11 chances, of
  // which at least 5 must bring a different tip.
  for (double t = built + 0.25; t < built + 60; t += 0.25) {
    w.engine.runUntil(t);
    EXPECT_TRUE(known.count(tip->string())) << tip->string();
    if (tip->string() != shown) {
      changes.push_back(t - built);
      shown = tip->string();
    }
  }
  // A new pick may be the same tip again, so not every 5 s tick shows a change.
  ASSERT_GE(changes.size(), 5u);
  for (double c : changes) EXPECT_NEAR(std::fmod(c, 5.0), 0, 0.25 + 1e-9) << c;
  EXPECT_NEAR(changes.front(), 5, 0.25 + 1e-9);
}

TEST(StatusText, Formats) {
  // The trailing space belongs to the text, so the speed can be appended directly: "5.00% " and
  // "(150KB/s)".
  EXPECT_EQ(percentText(0.05), "5.00% ");
  EXPECT_EQ(percentText(0), "0.00% ");
  EXPECT_EQ(percentText(1), "100.00% ");
  EXPECT_EQ(speedText(153600), "(150KB/s)");
  EXPECT_EQ(speedText(1), "(0KB/s)");
  // A value that is not a number must not reach the conversion to whole kilobytes; it shows as 0.
  EXPECT_EQ(speedText(std::nan("")), "(0KB/s)");
  // An unusable or negative amount counts as no progress, in contrast to a total of 0, which
  // counts as complete.
  EXPECT_EQ(progressRatio(std::nan(""), 10), 0);
  EXPECT_EQ(progressRatio(-5, 10), 0);
}

}  // namespace
}  // namespace preflight
