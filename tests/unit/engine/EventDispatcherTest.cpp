/*
 * Checks how touches reach the listeners bound to nodes. The fixture runs one scene, and each
 * listener appends its name and the number of points it got to a shared string, so one comparison
 * shows who was called, in what order and with how many touches. Touches are dispatched by hand,
 * without running the main loop.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include "engine/Scene.h"

namespace preflight {
namespace {

class Touches : public ::testing::Test {
 protected:
  // The members below are initialised before this body runs, so the scene already exists here.
  Touches() { t.engine.director().runWithScene(scene); }
  ListenerId listen(const std::shared_ptr<Node>& node, const std::string& name,
                    std::function<void()> also = nullptr) {
    TouchesListener l;
    l.onTouchesEnded = [this, name, also](const std::vector<Touch>& ts) {
      heard += name + std::to_string(ts.size()) + " ";
      if (also) also();
    };
    return t.engine.events().addTouchListener(node, l);
  }
  test::TestPlatform t;
  std::shared_ptr<Scene> scene = Scene::create();
  std::string heard;
};

TEST_F(Touches, TopmostNodeHearsFirstAndOnlyRunningNodesHear) {
  auto low = Node::create(), high = Node::create(), under = Node::create(), loose = Node::create();
  scene->addChild(high, 10);
  scene->addChild(low);
  scene->addChild(under, -1);
  listen(scene, "scene");
  listen(low, "low");
  listen(high, "high");
  listen(under, "under");
  listen(loose, "loose");  // never part of a running scene
  listen(low, "low'");
  t.engine.dispatchTouches(TouchPhase::Began, {{1, 2}});  // no began handlers: nothing
  // Higher z hears first, and the scene itself comes before its child at -1. The two listeners on
  // one node keep the order in which they were added.
  t.engine.dispatchTouches(TouchPhase::Ended, {{1, 2}, {3, 4}});
  EXPECT_EQ(heard, "high2 low2 low'2 scene2 under2 ");
}

TEST_F(Touches, ListenersRemovedDuringAnEventAreNotCalled) {
  auto a = Node::create(), b = Node::create();
  scene->addChild(a, 2);
  scene->addChild(b, 1);
  // This empties the dispatcher while b and the scene still wait for the same event.
  listen(a, "a", [&] { t.engine.events().removeAllListeners(); });
  listen(b, "b");
  listen(scene, "s");
  t.engine.dispatchTouches(TouchPhase::Ended, {{0, 0}});
  t.engine.dispatchTouches(TouchPhase::Ended, {{0, 0}});
  EXPECT_EQ(heard, "a1 ");
  EXPECT_EQ(t.engine.events().listenerCount(), 0u);
}

TEST_F(Touches, RemovalByNodeAndByCleanup) {
  auto a = Node::create(), b = Node::create();
  scene->addChild(a);
  scene->addChild(b);
  listen(scene, "s");
  listen(a, "a");
  // Of two siblings with equal z the later one is on top, so b hears first. Its exception lands in
  // the script errors and must not keep the event from a and the scene.
  listen(b, "b", [] { throw std::runtime_error("listener failed"); });
  t.engine.dispatchTouches(TouchPhase::Ended, {{0, 0}});
  EXPECT_EQ(heard, "b1 a1 s1 ");
  EXPECT_EQ(t.script.errors, (std::vector<std::string>{"listener failed"}));
  t.engine.events().removeListenersFor(*scene);
  b->removeFromParent();  // cleanup drops b's listener
  heard.clear();
  t.engine.dispatchTouches(TouchPhase::Ended, {{0, 0}});
  EXPECT_EQ(heard, "a1 ");
  EXPECT_EQ(t.engine.events().listenerCount(), 1u);
}

}  // namespace
}  // namespace preflight
