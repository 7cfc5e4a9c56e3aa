/*
 * Checks how a node's timed actions run on a simulated clock: delayed and repeated calls, fades,
 * and what ends them. The fixture makes its scene the running one, tests start actions on that
 * scene or its children, and the engine's run calls move the clock. Callbacks mostly store a label
 * with the clock's time in a shared list, which is then compared with expected times. Delays count
 * from the moment an action starts, so moving the clock first shifts the results.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestPlatform.h"
#include "engine/Scene.h"

namespace preflight {
namespace {

using namespace actions;

struct Fired {
  std::string what;
  double at;
  // Times must be equal, not merely close, so a callback that runs slightly early or late fails
  // the comparison.
  bool operator==(const Fired&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Fired& f) { return os << f.what << "@" << f.at; }

class ActionsTest : public ::testing::Test {
 protected:
  ActionsTest() { t.engine.director().runWithScene(scene); }
  // Returns an action that has not started yet: the delay counts from its start on a running node,
  // and the callback reads the clock only when it fires.
  ActionPtr record(const std::string& what, double delaySeconds) {
    return sequence({delay(delaySeconds), call([this, what] { fired.push_back({what, t.clock.now()}); })});
  }
  test::TestPlatform t;
  std::shared_ptr<Scene> scene = Scene::create();
  std::vector<Fired> fired;
};

TEST_F(ActionsTest, DelayedCallsRunAtTheirExactTimesInDueOrder) {
  auto child = Node::create();
  scene->addChild(child);
  t.clock.advanceTo(0.001);  // off the frame grid, so a frame-aligned timer would show
  scene->runAction(record("splashEnd", 0.2));
  scene->runAction(record("oneFrame", 1.0 / 30));
  child->runAction(record("video", 1.0 / 60));
  // Both ties fall due at 0.501 on different nodes, so the order in which they were started
  // decides.
  scene->runAction(record("tieFirst", 0.5));
  child->runAction(record("tieSecond", 0.5));
  t.engine.runFor(1);
  std::vector<Fired> want = {{"video", 0.001 + 1.0 / 60},
                             {"oneFrame", 0.001 + 1.0 / 30},
                             {"splashEnd", 0.001 + 0.2},
                             {"tieFirst", 0.501},
                             {"tieSecond", 0.501}};
  EXPECT_EQ(fired, want);
  EXPECT_EQ(scene->numberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, RepeatedCycleKeepsExactTimesWithoutDrift) {
  auto tip = Node::create();
  scene->addChild(tip);
  int n = 0;
  // The delay(0) and the call after it run in the same instant as the recording call, so n is
  // already 3 when the run ends at 15, an end time that is itself included.
  tip->runAction(repeatForever(sequence({delay(5), call([&] {
                                           fired.push_back({"tip", t.clock.now()});
                                         }),
                                         delay(0), call([&] { ++n; })})));
  t.engine.runUntil(15);
  EXPECT_EQ(fired, (std::vector<Fired>{{"tip", 5}, {"tip", 10}, {"tip", 15}}));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(tip->numberOfRunningActions(), 1u);
}

TEST_F(ActionsTest, StoppingANodesActionsLeavesItsChildrensRunning) {
  auto busy = Node::create();
  scene->addChild(busy);
  int ticks = 0;
  busy->runAction(repeatForever(sequence({delay(0.05), call([&] { ++ticks; })})));
  scene->runAction(record("a", 1.0 / 30));
  scene->runAction(record("b", 0.2));
  EXPECT_EQ(scene->numberOfRunningActions(), 2u);
  t.engine.runFor(0.1);
  // At 0.1 s "a" has fired (1/30) and "b" (0.2) is still waiting, so only "b" is dropped. The
  // child's cycle goes on and makes its 20th tick of 0.05 s at 1.0.
  scene->stopAllActions();
  EXPECT_EQ(scene->numberOfRunningActions(), 0u);
  t.engine.runUntil(1.01);
  EXPECT_EQ(fired, (std::vector<Fired>{{"a", 1.0 / 30}}));
  EXPECT_EQ(ticks, 20);
  EXPECT_EQ(busy->numberOfRunningActions(), 1u);
}

TEST_F(ActionsTest, FadeOutChangesPerFrameAndEndsExactlyOnTime) {
  auto splash = Node::create();
  scene->addChild(splash);
  t.clock.advanceTo(0.01);
  std::vector<int> seen;
  // Must start before the fade: its first sample is taken inside runAction and has to see the full
  // 255.
  splash->runAction(repeatForever(call([&] { seen.push_back(splash->opacity()); })));
  splash->runAction(sequence({fadeOut(0.2), call([&] { fired.push_back({"faded", t.clock.now()}); })}));
  t.engine.runUntil(0.15);
  int mid = splash->opacity();
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 255);
  t.engine.runUntil(0.5);
  EXPECT_EQ(fired, (std::vector<Fired>{{"faded", 0.01 + 0.2}}));
  EXPECT_EQ(splash->opacity(), 0);
  // Seen once per frame by the zero-length cycle: falling, never below 0.
  ASSERT_GE(seen.size(), 6u);
  // Sorted when read backwards means the opacity never rises between samples; equal neighbours are
  // allowed.
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
  EXPECT_EQ(seen.front(), 255);
  EXPECT_EQ(seen.back(), 0);
}

TEST_F(ActionsTest, ZeroLengthCycleRunsOncePerFrame) {
  auto node = Node::create();
  scene->addChild(node);
  int n = 0;
  node->runAction(repeatForever(call([&] { ++n; })));
  t.engine.director().setAnimationInterval(0.25);
  t.engine.runUntil(1.0);
  EXPECT_EQ(t.engine.framesDrawn(), 5);  // 0, 0.25, 0.5, 0.75, 1.0
  EXPECT_EQ(n, 1 + 5);                   // once at runAction, then each frame
}

TEST_F(ActionsTest, ActionsOfANodeNotYetRunningStartWhenItEnters) {
  auto later = Node::create();
  later->runAction(record("later", 1));
  EXPECT_EQ(later->numberOfRunningActions(), 1u);
  t.engine.runUntil(2);
  EXPECT_TRUE(fired.empty());
  // The clock stands at 2 and the one second delay begins only now, hence 3 below and not 1.
  scene->addChild(later);
  t.engine.runUntil(4);
  EXPECT_EQ(fired, (std::vector<Fired>{{"later", 3}}));
}

TEST_F(ActionsTest, AStepThatRemovesItsNodeEndsItsRunSafely) {
  auto video = Node::create();
  scene->addChild(video);
  std::weak_ptr<Node> weak = video;
  video->runAction(sequence({delay(0.1), removeSelf(), call([&] { fired.push_back({"after", 0}); })}));
  auto other = Node::create();
  scene->addChild(other);
  // The test still holds this node, so it outlives its removal. The last call must not run even
  // so: leaving the parent ends the sequence, not only destruction.
  other->runAction(sequence({delay(0.2), call([&] { other->removeFromParent(); }), call([&] {
                               fired.push_back({"after2", 0});
                             })}));
  video.reset();
  t.engine.runFor(1);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(other->parent(), nullptr);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(scene->children().size(), 0u);
}

TEST_F(ActionsTest, ExceptionsInCallbacksReachTheErrorHandlerAndTheLoopGoesOn) {
  auto node = Node::create();
  scene->addChild(node);
  int calls = 0;
  node->runAction(repeatForever(sequence({delay(1), call([&] {
                                            ++calls;
                                            throw std::runtime_error("boom");
                                          })})));
  scene->runAction(sequence({delay(0.5), call([] { throw 42; })}));
  int pumps = 0;
  t.http.onPump = [&] {
    if (pumps++ == 0) throw ScriptError("http callback failed");
  };
  scene->runAction(record("later", 2.5));
  t.engine.runUntil(3);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(fired, (std::vector<Fired>{{"later", 2.5}}));
  // In time order: the first HTTP pump, the int thrown at 0.5, which carries no message, then the
  // cycle's throws at 1, 2 and 3. A throwing step does not end its repeatForever.
  std::vector<std::string> want = {"http callback failed", "unknown exception", "boom", "boom", "boom"};
  EXPECT_EQ(t.script.errors, want);
}

}  // namespace
}  // namespace preflight
