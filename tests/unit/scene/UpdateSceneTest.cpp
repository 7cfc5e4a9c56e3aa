/*
 * Checks what the loading scene builds on entry, how its delayed calls behave, how its module is
 * loaded and what it does on exit. Each test prepares a SceneWorld with the art, store values or
 * settings it needs and then enters the scene, because the content is built at that point. It then
 * reads the node tree by child name, or moves the simulated clock and looks at what ran. Settings
 * and stored values are shared with the scene, so whether a change made after entry has an effect
 * depends on when the scene reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SceneWorld.h"
#include "engine/Sprite.h"
#include "platform/Log.h"
#include "scene/UpdateScene.h"

namespace preflight {
namespace {

using test::SceneWorld;

// Direct children only, in the order the node holds them. The logo is therefore absent from the
// scene's list, since it hangs under the background.
std::vector<std::string> childNames(const Node& n) {
  std::vector<std::string> names;
  for (const auto& c : n.children()) names.push_back(c->name());
  return names;
}

// A window size and the design size the scene must lay itself out in. In the cases used here the
// design keeps the window's aspect and is the smallest such size of at least 960 x 540: 800 x 600
// becomes 960 x 720, and 495 x 270 becomes 990 x 540.
struct LayoutCase {
  Size frame;
  Size design;
};

class LoadingLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(LoadingLayout, SixElementsArePlacedSizedAndOrdered) {
  const auto [frame, design] = GetParam();
  SceneWorld w(frame);
  w.addLoadingArt();
  auto us = w.enter();
  const double width = design.width, height = design.height;

  // Equal z-orders draw in the order of adding; z 10 above everything else.
  EXPECT_EQ(childNames(*us), (std::vector<std::string>{"background", "busy", "badge", "status", "version"}));

  auto bg = us->childByName("background");
  ASSERT_TRUE(bg);
  // The larger factor covers the screen without gaps. For 960 x 540 the factors are 0.8 and 0.9,
  // so 0.9 gives 1080 x 540 and the sides are cropped; for 960 x 720 they are 0.8 and 1.2.
  double cover = std::max(width / test::kBackgroundSize.width, height / test::kBackgroundSize.height);
  EXPECT_EQ(bg->localZOrder(), 0);
  EXPECT_DOUBLE_EQ(bg->scaleX(), cover);
  EXPECT_DOUBLE_EQ(bg->scaleY(), cover);
  EXPECT_EQ(bg->anchorPoint(), (Vec2{0.5, 0.5}));
  EXPECT_EQ(bg->position(), (Vec2{width / 2, height / 2}));
  Rect box = bg->boundingBox();
  // The tolerance absorbs rounding, as the side that fits exactly lands on the screen edge.
  EXPECT_LE(box.x, 1e-9);
  EXPECT_LE(box.y, 1e-9);
  EXPECT_GE(box.maxX(), width - 1e-9);
  EXPECT_GE(box.maxY(), height - 1e-9);

  auto logo = bg->childByName("logo");
  ASSERT_TRUE(logo);
  // Given in the background's own coordinates, so it is the same for every screen size.
  EXPECT_EQ(logo->position(), (Vec2{732.97, 481.64}));
  EXPECT_EQ(logo->scaleX(), 1);
  EXPECT_EQ(logo->anchorPoint(), (Vec2{0.5, 0.5}));
  // It moves and scales with the background.
  Vec2 logoWorld = logo->convertToWorldSpace({test::kLogoSize.width / 2, test::kLogoSize.height / 2});
  // Distance from the background's centre, scaled, then added to the screen's centre. At 960 x 540
  // x is 480 + (732.97 - 600) x 0.9 = 599.673.
  EXPECT_NEAR(logoWorld.x, width / 2 + (732.97 - test::kBackgroundSize.width / 2) * cover, 1e-9);
  EXPECT_NEAR(logoWorld.y, height / 2 + (481.64 - test::kBackgroundSize.height / 2) * cover, 1e-9);

  auto status = std::dynamic_pointer_cast<Label>(us->childByName("status"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status, us->_label());
  EXPECT_EQ(status->string(), "Loading");
  EXPECT_EQ(status->fontSize(), 24);
  EXPECT_EQ(status->fontName(), "");
  EXPECT_EQ(status->color(), (Color3B{255, 255, 255}));
  EXPECT_EQ(status->localZOrder(), 10);
  EXPECT_EQ(status->scaleX(), 1);
  EXPECT_EQ(status->anchorPoint(), (Vec2{0.5, 0.5}));
  EXPECT_EQ(status->position(), (Vec2{width / 2, 93}));

  auto busy = us->childByName("busy");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->localZOrder(), 0);
  EXPECT_EQ(busy->scaleX(), 1);
  EXPECT_EQ(busy->anchorPoint(), (Vec2{0.5, 0.5}));
  EXPECT_EQ(busy->position(), (Vec2{width / 2, height / 2}));

  auto version = std::dynamic_pointer_cast<Label>(us->childByName("version"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->fontSize(), 16);
  EXPECT_EQ(version->localZOrder(), 10);
  EXPECT_EQ(version->scaleX(), 1);
  // Anchored at its right edge, so a longer version text grows to the left and keeps the 20
  // margin.
  EXPECT_EQ(version->anchorPoint(), (Vec2{1, 0.5}));
  EXPECT_EQ(version->position(), (Vec2{width - 20, 25}));

  auto badge = us->childByName("badge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->localZOrder(), 0);
  EXPECT_EQ(badge->scaleX(), 1);
  Rect b = badge->boundingBox();
  // Measured on the bounding box, so the margins hold whatever the badge's anchor is.
  EXPECT_DOUBLE_EQ(b.maxX(), width - 16);
  EXPECT_DOUBLE_EQ(b.y, 46);
  EXPECT_DOUBLE_EQ(b.width, test::kBadgeSize.width);
}

INSTANTIATE_TEST_SUITE_P(Frames, LoadingLayout,
                         testing::Values(LayoutCase{{960, 540}, {960, 540}},
                                         LayoutCase{{800, 600}, {960, 720}},
                                         LayoutCase{{495, 270}, {990, 540}}));

TEST(LoadingContent, MissingBadgeLeavesNothingInItsPlace) {
  SceneWorld w;
  w.addLoadingArt(/*badge=*/false);
  auto us = w.enter();
  EXPECT_EQ(childNames(*us), (std::vector<std::string>{"background", "busy", "status", "version"}));
}

TEST(LoadingContent, VersionLineShowsTheStoredTagReadOnceOnEntry) {
  SceneWorld stored;
  stored.sim.store.set("resversion", "1.2.0_77");
  auto us = stored.enter();
  auto line = std::dynamic_pointer_cast<Label>(us->childByName("version"));
  EXPECT_EQ(line->string(), "1.2.0_77");
  // Changed after entry to show that the line keeps the text it was built with.
  stored.sim.store.set("resversion", "1.2.0_78");
  stored.engine.runFor(1);
  EXPECT_EQ(line->string(), "1.2.0_77");

  SceneWorld fresh;
  auto line2 = std::dynamic_pointer_cast<Label>(fresh.enter()->childByName("version"));
  // With no stored tag the line falls back to this text.
  EXPECT_EQ(line2->string(), "0.0.1_0.0.0.0");
}

TEST(LoadingContent, BusyAnimationCyclesTheFramesThatExist) {
  SceneWorld w;
  w.addBusyAnimation({1, 2, 3, 4, 6, 7, 8, 9, 10});  // 0005 missing
  auto us = w.enter();
  auto busy = std::dynamic_pointer_cast<Sprite>(us->childByName("busy"));
  ASSERT_TRUE(busy);
  std::vector<std::string> shown;
  for (int i = 0; i < 11; ++i) {
    // Frames last 0.05 s, and sampling 0.01 s after each change avoids the boundary. Nine frames
    // make a cycle of 0.45 s, so the sample at 0.46 shows 0001 again.
    w.engine.runUntil(i * 0.05 + 0.01);
    shown.push_back(busy->spriteFrame() ? busy->spriteFrame()->name : "");
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"36/0001.png", "36/0002.png", "36/0003.png", "36/0004.png",
                                             "36/0006.png", "36/0007.png", "36/0008.png", "36/0009.png",
                                             "36/0010.png", "36/0001.png", "36/0002.png"}));
}

TEST(LoadingContent, WithoutTheSheetTheBusySpriteStaysEmptyAndIdle) {
  SceneWorld w;
  auto us = w.enter();
  auto busy = us->childByName("busy");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->numberOfRunningActions(), 0u);
}

TEST(DelayedCalls, RunOnceInDueOrderAtTheirExactTimes) {
  SceneWorld w;
  auto us = w.enter();
  std::vector<std::pair<std::string, double>> ran;
  us->performWithDelay([&] { ran.emplace_back("0.2", w.now()); }, 0.2);
  // Added second but due first, so the result shows order by due time and not by call.
  us->performWithDelay([&] { ran.emplace_back("frame", w.now()); }, 1.0 / 30);
  w.engine.runFor(1);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, "frame");
  EXPECT_DOUBLE_EQ(ran[0].second, 1.0 / 30);
  EXPECT_EQ(ran[1].first, "0.2");
  EXPECT_DOUBLE_EQ(ran[1].second, 0.2);
}

TEST(DelayedCalls, StopDropsThemAllButTheChildrensActionsGoOn) {
  SceneWorld w;
  w.addBusyAnimation({1, 2});
  w.addPng("a.png", {100, 100});
  w.addPng("b.png", {100, 100});
  // The splash gives a child node a timer of its own, running beside the scene's delayed calls.
  w.settings.set("SPLASHIMAGES", TextList{"a.png", "b.png"});
  auto us = w.enter();
  int ran = 0;
  us->performWithDelay([&] { ++ran; }, 2);
  us->performWithDelay([&] { ++ran; }, 0.5);
  w.engine.runUntil(0.3);
  // At 0.3 both calls are still pending, and both would be due before the check at 2.6.
  us->stopPerformWithDelay();
  w.engine.runUntil(2.6);
  EXPECT_EQ(ran, 0);
  // The splash image's own 2.5 s timer still ran, and so does the animation.
  auto b = std::dynamic_pointer_cast<Sprite>(us->splash());
  ASSERT_TRUE(b);
  EXPECT_NE(b->texture()->name().find("b.png"), std::string::npos);
  EXPECT_EQ(us->childByName("busy")->numberOfRunningActions(), 1u);
  // New delayed calls work as before.
  us->performWithDelay([&] { ++ran; }, 0.1);
  w.engine.runFor(0.2);
  EXPECT_EQ(ran, 1);
}

TEST(UpdateSceneModule, LoadGivesOneObjectAndAddListenerReturnsIt) {
  SceneWorld w;
  auto us = w.module.load();
  EXPECT_EQ(us->name(), "updateScene");
  EXPECT_EQ(w.module.load(), us);
  int first = 0, second = 0;
  EXPECT_EQ(us->addListener([&] { ++first; }), us);
  // The second listener replaces the first; they do not add up. Returning the scene allows chained
  // calls.
  EXPECT_EQ(us->addListener([&] { ++second; }), us);
  w.engine.director().runWithScene(us);
  us->_updateHandler("success", std::string("Enter Game"));
  w.engine.runFor(1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(UpdateSceneModule, ForgottenModuleBuildsANewSceneAndDisplay) {
  SceneWorld w({495, 270});
  auto first = w.module.load();
  w.sim.script.forget(UpdateScene::kName);
  auto second = w.module.load();
  // The old scene is still held by first, so the new one cannot reuse its address and the
  // comparison is sound.
  EXPECT_NE(first, second);
  EXPECT_DOUBLE_EQ(second->display().width, 990);
}

TEST(SceneEvents, OtherEventsChangeNothingAndCleanupUnregisters) {
  SceneWorld w;
  w.addLoadingArt();
  auto us = w.enter();
  auto before = childNames(*us);
  // Called directly, as the director would not send these events here; only entering may build
  // content.
  us->_sceneHandler("enterTransitionFinish");
  us->_sceneHandler("exitTransitionStart");
  EXPECT_EQ(childNames(*us), before);

  // Replaced ("exit", "cleanup") and shown again: the handler is gone, so no
  // second set of content is built.
  w.engine.director().replaceScene(Scene::create());
  w.engine.director().replaceScene(us);
  EXPECT_EQ(childNames(*us), before);
}

class MemoryReport : public testing::Test {
 protected:
  // The build settings silence the log; each world turns it on again.
  void TearDown() override { log::silence(); }
  // Kept in the fixture because the log sink captures this and outlives a single pass of the loop.
  std::vector<std::string> lines;
};

TEST_F(MemoryReport, ExitWritesItOnlyUnderDebugMem) {
  for (bool debugMem : {false, true}) {
    SceneWorld w;
    w.addLoadingArt();
    // Must come after the world is made, since loading the build's settings silences the log.
    log::setSink([this](const std::string& line) { lines.push_back(line); });
    auto us = w.enter();
    // Set after entry, so the scene has to read the flag when it exits.
    w.settings.set("DEBUG_MEM", debugMem);
    w.sim.script.setMemoryKB(1536.5);
    // Drops the lines logged on entry, leaving only what the exit writes.
    lines.clear();
    w.engine.director().replaceScene(Scene::create());
    const std::string separator(40, '-');
    auto first = std::find(lines.begin(), lines.end(), separator);
    if (!debugMem) {
      EXPECT_EQ(first, lines.end());
      continue;
    }
    ASSERT_NE(first, lines.end());
    // The report is four lines: separator, memory, texture list, separator. This guards the
    // indexing below against running past the end.
    ASSERT_GE(lines.end() - first, 4);
    EXPECT_NE(first[1].find("1536.50 KB"), std::string::npos) << first[1];
    EXPECT_EQ(first[2], w.engine.textures().cachedTextureInfo());
    EXPECT_EQ(first[3], separator);
  }
}

}  // namespace
}  // namespace preflight
