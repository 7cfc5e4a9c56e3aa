/*
 * Checks the node tree: the order of children, refused insertions, placement through nested
 * anchors and scales, and the enter, exit and cleanup events. Order is read from the children's
 * names joined into one string. For the events, a fixture gives nodes a handler that logs the
 * node's name with each event, so one comparison covers a whole walk through the tree. These tests
 * drive the director through starting, replacing and ending scenes.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include "engine/Scene.h"
#include "engine/render/TreeDump.h"

namespace preflight {
namespace {

std::string names(const Node& parent) {
  std::string s;
  for (auto& c : parent.children()) s += c->name();
  return s;
}

std::shared_ptr<Node> named(const std::string& name) {
  auto n = Node::create();
  n->setName(name);
  return n;
}

TEST(Node, ChildrenAreOrderedByZThenOrderOfAdding) {
  auto root = Node::create();
  for (auto [name, z] :
       std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", -1}, {"c", 0}, {"d", 1}, {"e", -1}, {"f", 0}})
    root->addChild(named(name), z);
  // The z values come first (b and e at -1, d at 1), and equal ones keep the order of adding.
  EXPECT_EQ(names(*root), "beacfd");
  root->childByName("d")->setLocalZOrder(0);  // keeps its place among equals by order of adding
  // d was added fourth, so at z 0 it goes between c and f. The time of the z change does not
  // matter.
  EXPECT_EQ(names(*root), "beacdf");
  root->childByName("e")->setLocalZOrder(5);
  EXPECT_EQ(names(*root), "bacdfe");
  root->childByName("c")->removeFromParent();
  root->addChild(named("g"), -1);
  // g was added last, so it follows b, the only other child left at -1, now that e is at 5.
  EXPECT_EQ(names(*root), "bgadfe");
}

TEST(Node, RefusesChildrenThatWouldBreakTheTree) {
  auto root = named("r");
  auto kid = named("k");
  root->addChild(kid);
  auto other = named("o");
  other->addChild(kid);  // already has a parent
  kid->addChild(root);   // an ancestor
  kid->addChild(kid);    // itself
  kid->addChild(nullptr);
  // Each refused call must leave both nodes as they were. Accepting an ancestor or the node itself
  // would close a loop, and a walk down the tree would never end.
  EXPECT_EQ(kid->parent(), root.get());
  EXPECT_EQ(names(*root), "k");
  EXPECT_TRUE(other->children().empty());
  EXPECT_TRUE(kid->children().empty());
}

TEST(Node, WorldPlacementFollowsAnchorAndScaleDownTheTree) {
  auto bg = named("bg");
  bg->setContentSize({40, 20});
  bg->setAnchorPoint({0.5, 0.5});
  bg->setPosition(100, 50);
  bg->setScale(2);
  auto logo = named("logo");
  logo->setContentSize({4, 4});
  logo->setAnchorPoint({1, 0});
  logo->setPosition(10, 10);
  logo->setScaleX(0.5);
  bg->addChild(logo, 3);
  // bg's bottom-left corner is at (60, 30); logo's anchor at 2 * (10, 10) from it.
  EXPECT_EQ(logo->convertToWorldSpace({4, 0}), (Vec2{80, 50}));
  EXPECT_EQ(bg->boundingBox(), (Rect{60, 30, 80, 40}));
  // A bounding box is in the parent's units: the width is 4 * 0.5 = 2, and anchor x = 1 puts the
  // left edge at 10 - 2 = 8.
  EXPECT_EQ(logo->boundingBox(), (Rect{8, 10, 2, 4}));
  bg->setOpacity(128);
  // Opacity is limited to 255, and the displayed value includes the parent's: a full 255 under 128
  // shows as 128.
  logo->setOpacity(300);
  EXPECT_EQ(logo->opacity(), 255);
  EXPECT_EQ(logo->displayedOpacity(), 128);
  logo->setVisible(false);
  EXPECT_EQ(dumpTree(*bg),
            "Node \"bg\" z=0 pos=(100,50) world=(100,50) scale=(2,2) anchor=(0.5,0.5) size=(40,20) "
            "opacity=128\n"
            "  Node \"logo\" z=3 pos=(10,10) world=(80,50) scale=(1,2) anchor=(1,0) size=(4,4) hidden\n");
}

class NodeEvents : public ::testing::Test {
 protected:
  std::shared_ptr<Node> tracked(std::shared_ptr<Node> n, const std::string& name) {
    n->setName(name);
    // The name is copied into the handler, but the log belongs to the fixture, which therefore has
    // to outlive the node's events.
    n->setNodeEventHandler([this, name](const std::string& e) { log.push_back(name + ":" + e); });
    return n;
  }
  test::TestPlatform t;
  std::vector<std::string> log;
};

TEST_F(NodeEvents, RunReplaceRemoveAndEnd) {
  // The helper returns a plain Node; the cast back is valid because the object was created as a
  // Scene.
  auto a = std::static_pointer_cast<Scene>(tracked(Scene::create(), "A"));
  a->addChild(tracked(Node::create(), "a1"));
  Director& d = t.engine.director();
  d.runWithScene(a);
  EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "a1:enter"}));
  EXPECT_EQ(d.runningScene(), a);
  EXPECT_EQ(a->contentSize(), d.winSize());

  log.clear();
  auto a2 = tracked(Node::create(), "a2");
  a->addChild(a2);
  a2->addChild(tracked(Node::create(), "a3"));  // joins a running tree directly
  a2->removeFromParent();
  // Parents come before children, and the whole subtree exits before its first cleanup.
  EXPECT_EQ(log, (std::vector<std::string>{"a2:enter", "a3:enter", "a2:exit", "a3:exit", "a2:cleanup",
                                           "a3:cleanup"}));

  log.clear();
  bool fired = false;
  a->runAction(actions::sequence({actions::delay(1), actions::call([&] { fired = true; })}));
  auto b = std::static_pointer_cast<Scene>(tracked(Scene::create(), "B"));
  d.replaceScene(b);
  EXPECT_EQ(log, (std::vector<std::string>{"A:exit", "a1:exit", "A:cleanup", "a1:cleanup", "B:enter"}));
  EXPECT_FALSE(a->isRunning());
  EXPECT_EQ(a->numberOfRunningActions(), 0u);
  // The action was due after 1 s. Running for 2 s shows that replacing the scene dropped it, and
  // leaves the clock at 2 for the check of 2.5 below.
  t.engine.runFor(2);
  EXPECT_FALSE(fired);

  log.clear();
  b->runAction(actions::sequence({actions::delay(0.5), actions::call([&] { d.end(); })}));
  t.engine.run();  // returns once end() ran
  EXPECT_DOUBLE_EQ(t.clock.now(), 2.5);
  EXPECT_EQ(log, (std::vector<std::string>{"B:exit", "B:cleanup"}));
  EXPECT_EQ(d.runningScene(), nullptr);
}

TEST_F(NodeEvents, HandlerThatBuildsChildrenOnEnterAndOneThatThrows) {
  auto s = std::static_pointer_cast<Scene>(tracked(Scene::create(), "S"));
  auto built = tracked(Node::create(), "ui");
  // This replaces the handler set by tracked(). It captures s by reference, so the scene does not
  // own itself through its handler.
  s->setNodeEventHandler([&](const std::string& e) {
    log.push_back("S:" + e);
    // The child joins while the scene is still entering. It must not be entered a second time when
    // the scene goes on to its children.
    if (e == "enter") s->addChild(built);
    if (e == "exit") throw std::runtime_error("exit handler failed");
  });
  t.engine.director().runWithScene(s);
  EXPECT_EQ(log, (std::vector<std::string>{"S:enter", "ui:enter"}));  // entered once only
  t.engine.director().replaceScene(Scene::create());
  EXPECT_EQ(t.script.errors, (std::vector<std::string>{"exit handler failed"}));
  EXPECT_EQ(log.back(), "ui:cleanup");  // the rest of the tree still left
  EXPECT_FALSE(built->isRunning());
}

}  // namespace
}  // namespace preflight
