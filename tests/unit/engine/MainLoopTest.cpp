/*
 * Runs the engine's main loop against a test clock and a fake HTTP layer that records its waits
 * and pumps. Each turn pumps HTTP once, and the loop then waits until the next frame or action is
 * due, whichever is earlier. The tests compare exact times, and check that the loop stops at its
 * time limit, when the director ends or when the script exits.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include "engine/Scene.h"
#include "engine/render/HeadlessRenderer.h"

namespace preflight {
namespace {

using namespace actions;

TEST(MainLoop, WaitsForTheEarlierOfNextFrameAndNextActionAndPumpsEachTurn) {
  test::TestPlatform t;
  auto scene = Scene::create();
  t.engine.director().runWithScene(scene);
  t.engine.director().setAnimationInterval(0.25);
  double calledAt = -1;
  scene->runAction(sequence({delay(0.3), call([&] { calledAt = t.clock.now(); })}));
  t.engine.runUntil(0.6);
  // Frames fall due at 0.25 and 0.5, the action at 0.3, and 0.6 is the limit. Four waits separate
  // five turns, hence five pumps.
  EXPECT_EQ(t.http.waits, (std::vector<double>{0.25, 0.3, 0.5, 0.6}));
  EXPECT_EQ(t.http.pumps, 5);
  EXPECT_DOUBLE_EQ(calledAt, 0.3);
  EXPECT_EQ(t.engine.framesDrawn(), 3);  // 0, 0.25, 0.5
}

TEST(MainLoop, HttpEventsAreDeliveredInPumpAndCanStartActions) {
  test::TestPlatform t;
  auto scene = Scene::create();
  t.engine.director().runWithScene(scene);
  t.engine.director().setAnimationInterval(0.25);
  bool delivered = false;
  double calledAt = -1;
  t.http.onPump = [&] {
    // The hook runs on every pump; the flag lets it start the action once.
    if (delivered || t.clock.now() < 0.3) return;
    delivered = true;
    scene->runAction(sequence({delay(1.0 / 60), call([&] { calledAt = t.clock.now(); })}));
  };
  t.engine.runFor(1);
  ASSERT_TRUE(delivered);
  // Started in the pump of the first turn past 0.3 (the frame at 0.5), due 1/60 later.
  EXPECT_DOUBLE_EQ(calledAt, 0.5 + 1.0 / 60);
}

TEST(MainLoop, RunReturnsOnDirectorEndOrScriptExit) {
  for (bool viaExit : {false, true}) {
    test::TestPlatform t;
    auto scene = Scene::create();
    t.engine.director().runWithScene(scene);
    scene->runAction(sequence({delay(120), call([&] {
                                 if (viaExit)
                                   t.script.exit(3);
                                 else
                                   t.engine.director().end();
                               })}));
    auto* headless = dynamic_cast<HeadlessRenderer*>(&t.engine.renderer());
    ASSERT_NE(headless, nullptr);
    headless->setRecording(true);
    t.engine.run();
    EXPECT_DOUBLE_EQ(t.clock.now(), 120);
    EXPECT_TRUE(t.engine.stopped());
    EXPECT_EQ(headless->frames(), t.engine.framesDrawn());
    // At 30 frames a second, 120 seconds give about 3600 frames; the bound leaves room for
    // rounding.
    EXPECT_GT(headless->frames(), 3000);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(headless->lastFrame().rfind("Scene z=0 pos=(0,0)", 0), 0u) << headless->lastFrame();
    t.engine.runFor(10);  // a stopped engine does not move on
    EXPECT_DOUBLE_EQ(t.clock.now(), 120);
  }
}

}  // namespace
}  // namespace preflight
