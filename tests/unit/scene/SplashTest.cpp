/*
 * Runs the loading scene's splash sequence on simulated time and checks which picture shows, when
 * the sequence ends and when the opening video takes over. A test fills the SPLASHIMAGES setting
 * and the app files, calls start(), then moves the clock with runUntil() or runFor() and sends
 * taps in between. The scene takes pictures off that same setting as it goes, so the list is state
 * shared by test and scene. An untouched picture stays for 2.5 s, and onSplashEnd follows 0.2 s
 * after the sequence ends, which is where expected times such as 5.2 come from.
 */
#include <gtest/gtest.h>

#include "SceneWorld.h"
#include "engine/Sprite.h"

namespace preflight {
namespace {

using test::SceneWorld;

// The texture file the splash node on show comes from ("" for none or a view).
std::string shownImage(const UpdateScene& us) {
  // The cast gives null both when there is no splash node and when the node is a plain view, so
  // the two cases share the empty result.
  auto sprite = std::dynamic_pointer_cast<Sprite>(us.splash());
  if (!sprite || !sprite->texture()) return "";
  const std::string& path = sprite->texture()->fullPath();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
  return path.substr(path.rfind('/') + 1);
}

struct SplashWorld : SceneWorld {
  // The base constructor loads the build's settings first, so the SPLASHIMAGES written in this
  // body replaces whatever was loaded.
  explicit SplashWorld(std::vector<std::string> images, Size frame = {960, 540}) : SceneWorld(frame) {
    addVideoFile();
    for (const auto& image : images) addPng(image, {480, 480});
    settings.set("SPLASHIMAGES", TextList(images.begin(), images.end()));
  }
  std::shared_ptr<UpdateScene> start() {
    auto us = module.load();
    // Set between load() and runWithScene(), because an empty list ends the sequence on entry and
    // the scene looks for the callback then.
    us->onSplashEnd = [this] { splashEnds.push_back(now()); };
    engine.director().runWithScene(us);
    return us;
  }
  void tap() { engine.dispatchTouches(TouchPhase::Ended, std::vector<Vec2>{{100, 100}}); }
  std::vector<double> splashEnds;
};

TEST(Splash, TwoImagesWithoutTapsFollowTheTimeline) {
  SplashWorld w({"a.png", "b.png"});
  auto us = w.start();
  ASSERT_TRUE(us->bglayer());
  EXPECT_EQ(us->bglayer()->localZOrder(), 9999);
  EXPECT_EQ(us->bglayer()->contentSize(), (Size{960, 540}));
  EXPECT_EQ(us->bglayer()->color(), (Color3B{255, 255, 255}));
  EXPECT_EQ(us->bglayer()->opacity(), 255);
  EXPECT_EQ(shownImage(*us), "a.png");
  auto a = us->splash();
  EXPECT_EQ(a->position(), (Vec2{480, 270}));
  EXPECT_DOUBLE_EQ(a->scaleX(), 540.0 / 480);  // fitted inside: the smaller factor
  // A picture leaves the list when it is shown, not when its time is up.
  EXPECT_EQ(w.settings.get("SPLASHIMAGES").asList(), (TextList{"b.png"}));

  w.engine.runUntil(2.5);
  EXPECT_EQ(shownImage(*us), "b.png");
  auto b = us->splash();
  EXPECT_EQ(us->bglayer()->children().back(), b);  // above the earlier one
  w.engine.runUntil(2.7);
  EXPECT_EQ(a->opacity(), 0);  // faded, and still on the layer
  EXPECT_EQ(a->parent(), us->bglayer().get());
  // One listener serves the whole sequence; the second picture adds none.
  EXPECT_EQ(w.engine.events().listenerCount(), 1u);

  w.engine.runUntil(5.0);
  EXPECT_FALSE(us->bglayer());
  EXPECT_FALSE(us->splash());
  EXPECT_FALSE(b->parent());
  EXPECT_EQ(w.engine.events().listenerCount(), 0u);
  // playing() turns true as soon as the splash is over, one frame before the widget exists.
  EXPECT_TRUE(us->playing());
  EXPECT_FALSE(us->videoPlayer());
  EXPECT_TRUE(w.splashEnds.empty());

  w.engine.runUntil(5.0 + 1.0 / 60);
  EXPECT_TRUE(us->videoPlayer());
  w.engine.runFor(1);
  ASSERT_EQ(w.splashEnds.size(), 1u);
  EXPECT_DOUBLE_EQ(w.splashEnds[0], 5.2);
  EXPECT_TRUE(w.settings.get("SPLASHIMAGES").asList().empty());
}

TEST(Splash, TheVideoBackendMayPrepareWhileTheSplashShowsOnlyWhenThereIsAVideo) {
  for (bool withVideo : {true, false}) {
    SceneWorld w;
    if (withVideo) w.addVideoFile();
    w.addPng("a.png", {480, 480});
    w.settings.set("SPLASHIMAGES", TextList{"a.png"});
    auto us = w.module.load();
    us->onSplashEnd = [] {};
    w.engine.director().runWithScene(us);
    // Checked before the clock moves: preparing happens on entry, while a.png is still up, and no
    // player is made yet.
    EXPECT_EQ(w.video.prepares(), withVideo ? 1 : 0) << "with video: " << withVideo;
    EXPECT_EQ(w.video.playersMade(), 0u);
    w.engine.runFor(4);
    EXPECT_EQ(w.video.prepares(), withVideo ? 1 : 0) << "with video: " << withVideo;
    EXPECT_EQ(w.video.playersMade(), withVideo ? 1u : 0u);
  }
}

TEST(Splash, TapShowsTheNextAtOnceAndLateTapsDoNothing) {
  SplashWorld w({"a.png", "b.png"});
  auto us = w.start();
  w.engine.runUntil(1.0);
  w.tap();
  EXPECT_EQ(shownImage(*us), "b.png");
  // The first picture's own timer was due at 2.5, so b.png still showing at 3.4 means the tap put
  // that timer out of action.
  w.engine.runUntil(3.4);
  EXPECT_EQ(shownImage(*us), "b.png");  // a fresh 2.5 s from the tap
  w.engine.runUntil(3.5);
  EXPECT_FALSE(us->bglayer());
  // These taps fall into the 0.2 s between the end at 3.5 and onSplashEnd at 3.7. If one of them
  // ran the end again, there would be a second entry in splashEnds or a second player.
  w.tap();
  w.tap();
  w.engine.runFor(2);
  ASSERT_EQ(w.splashEnds.size(), 1u);
  EXPECT_DOUBLE_EQ(w.splashEnds[0], 3.7);
  EXPECT_EQ(w.video.playersMade(), 1u);
}

TEST(Splash, TapOnTheLastImageEndsTheSequenceAtOnce) {
  SplashWorld w({"a.png"});
  auto us = w.start();
  w.engine.runUntil(0.5);
  w.tap();
  EXPECT_FALSE(us->bglayer());
  w.engine.runFor(1);
  ASSERT_EQ(w.splashEnds.size(), 1u);
  // The end moves to the tap, and the 0.2 s wait still applies: 0.5 + 0.2 = 0.7.
  EXPECT_DOUBLE_EQ(w.splashEnds[0], 0.7);
}

TEST(Splash, ImageThatCannotBeLoadedIsSkipped) {
  SplashWorld w({"a.png", "b.png"});
  w.sim.addAppFile("broken.png", "not an image");
  // Files that are absent or cannot be decoded take no time. The two good pictures fill 2 x 2.5 s,
  // and gone.png at the tail does not delay the end at 5.0.
  w.settings.set("SPLASHIMAGES", TextList{"missing.png", "a.png", "broken.png", "b.png", "gone.png"});
  auto us = w.start();
  EXPECT_EQ(shownImage(*us), "a.png");
  w.engine.runUntil(2.5);
  EXPECT_EQ(shownImage(*us), "b.png");
  w.engine.runUntil(5.0);
  EXPECT_FALSE(us->bglayer());
  w.engine.runFor(1);
  EXPECT_EQ(w.splashEnds, (std::vector<double>{5.2}));
}

TEST(Splash, OnlyUnloadableImagesEndTheSequenceWithoutAWhiteLayer) {
  SplashWorld w({});
  w.settings.set("SPLASHIMAGES", TextList{"missing.png"});
  auto us = w.start();
  EXPECT_FALSE(us->bglayer());
  w.engine.runFor(1);
  // No picture was shown, so only the 0.2 s wait is left.
  EXPECT_EQ(w.splashEnds, (std::vector<double>{0.2}));
}

TEST(Splash, WideImageFillsTheWidthWithWhiteAboveAndBelow) {
  SplashWorld w({});
  w.addPng("wide.png", {1920, 540});
  w.settings.set("SPLASHIMAGES", TextList{"wide.png"});
  auto us = w.start();
  ASSERT_TRUE(us->splash());
  // The factors are 960 / 1920 = 0.5 and 540 / 540 = 1. The smaller one wins, giving 960 x 270
  // with (540 - 270) / 2 = 135 left below.
  Rect box = us->splash()->boundingBox();
  EXPECT_DOUBLE_EQ(box.width, 960);
  EXPECT_DOUBLE_EQ(box.height, 270);
  EXPECT_DOUBLE_EQ(box.y, 135);
}

TEST(Splash, ShippedSettingsStartTheVideoOnEntry) {
  SplashWorld w({});
  auto us = w.start();
  EXPECT_FALSE(us->bglayer());
  EXPECT_TRUE(us->playing());
  EXPECT_EQ(w.engine.events().listenerCount(), 0u);
  w.engine.runUntil(1.0 / 60);
  EXPECT_TRUE(us->videoPlayer());
  w.engine.runFor(1);
  EXPECT_EQ(w.splashEnds, (std::vector<double>{0.2}));
}

TEST(Splash, WithoutOnSplashEndNothingMoreHappensUntilItIsSet) {
  SplashWorld w({});
  auto us = w.module.load();
  w.engine.director().runWithScene(us);
  w.engine.runFor(1);
  EXPECT_FALSE(us->playing());
  // The touch listener stays registered, which is what lets a later tap finish the sequence.
  EXPECT_EQ(w.engine.events().listenerCount(), 1u);

  us->onSplashEnd = [&w] { w.splashEnds.push_back(w.now()); };
  // The tap comes at 1.0, so the callback runs at 1.2. Setting onSplashEnd does not restart
  // anything by itself.
  w.tap();
  w.engine.runFor(1);
  EXPECT_EQ(w.splashEnds, (std::vector<double>{1.2}));
  EXPECT_TRUE(us->playing());
}

TEST(Splash, NotADownloadPackageRemovesOnlyTheScenesOwnListener) {
  SplashWorld w({"a.png"});
  w.settings.set("IS_DOWNLOAD_PACKAGE", false);
  auto us = w.start();
  auto other = Node::create();
  us->addChild(other);
  // A listener that belongs to another node, to tell removing the scene's own listener from
  // removing them all.
  w.engine.events().addTouchListener(other, TouchesListener{});
  ASSERT_EQ(w.engine.events().listenerCount(), 2u);
  w.engine.runUntil(2.5);
  EXPECT_EQ(w.engine.events().listenerCount(), 1u);

  // This second world keeps IS_DOWNLOAD_PACKAGE as loaded; there the end of the splash clears
  // foreign listeners too.
  SplashWorld all({"a.png"});
  auto us2 = all.start();
  auto other2 = Node::create();
  us2->addChild(other2);
  all.engine.events().addTouchListener(other2, TouchesListener{});
  all.engine.runUntil(2.5);
  EXPECT_EQ(all.engine.events().listenerCount(), 0u);
}

TEST(Splash, ViewFromSplashViewIsShownUntilTheListEmpties) {
  SplashWorld w({});
  w.settings.set("SPLASHIMAGES", TextList{"unused.png"});
  int made = 0;
  w.settings.set("SPLASHVIEW", Value::operation(SplashViewFactory([&made] {
                   ++made;
                   auto view = Node::create();
                   view->setContentSize({200, 100});
                   return view;
                 })));
  auto us = w.start();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(us->splash()->anchorPoint(), (Vec2{0.5, 0.5}));
  EXPECT_EQ(us->splash()->position(), (Vec2{480, 270}));
  w.engine.runUntil(2.5);
  EXPECT_EQ(made, 2);
  // With a view factory the list is not used up. It only decides whether another view follows, so
  // the sequence goes on until someone empties it.
  EXPECT_EQ(w.settings.get("SPLASHIMAGES").asList(), (TextList{"unused.png"}));
  w.settings.set("SPLASHIMAGES", TextList{});
  w.engine.runUntil(5.0);
  EXPECT_FALSE(us->bglayer());
  w.engine.runFor(1);
  EXPECT_EQ(w.splashEnds, (std::vector<double>{5.2}));
}

}  // namespace
}  // namespace preflight
