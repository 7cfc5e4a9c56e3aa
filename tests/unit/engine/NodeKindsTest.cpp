/*
 * Checks the node types that show something: sprites, frame animations, labels, nine-slice images,
 * fill bars and colour layers. The fixture serves two generated PNG files from a fake file system
 * and runs an empty scene, so textures load by name and actions advance with the engine. Most
 * checks concern sizes and rectangles worked out from the texture, the text or the insets, and no
 * pixels are compared. Factories that lack their image must return null.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestPlatform.h"
#include "engine/FillBar.h"
#include "engine/Label.h"
#include "engine/LayerColor.h"
#include "engine/NineSliceSprite.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/render/TreeDump.h"
#include "support/ImageFixtures.h"

namespace preflight {
namespace {

using namespace test;

class NodeKinds : public ::testing::Test {
 protected:
  NodeKinds() {
    // 800 bytes are 20 * 10 pixels of four bytes each; the bar below is sized in the same way.
    t.files.files["/res/bg.png"] = pngBytes(20, 10, std::string(800, '\x40'));
    t.files.files["/res/bar.png"] = pngBytes(88, 19, std::string(88 * 19 * 4, '\x40'));
    t.engine.director().runWithScene(scene);
  }
  TestPlatform t;
  std::shared_ptr<Scene> scene = Scene::create();
};

TEST_F(NodeKinds, SpritesTakeTheirSizeFromTextureOrFrame) {
  auto bg = Sprite::create(t.engine.textures(), "bg.png");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->contentSize(), (Size{20, 10}));
  EXPECT_EQ(bg->anchorPoint(), (Vec2{0.5, 0.5}));
  EXPECT_EQ(Sprite::create(t.engine.textures(), "image/ui/login/yjad.png"), nullptr);
  EXPECT_EQ(Sprite::createWithSpriteFrameName(t.engine.spriteFrames(), "36/0001.png"), nullptr);

  // The frame covers 4 by 4 of the texture but gives 8 by 6 as its full size, and the sprite must
  // take the latter.
  auto frame =
      std::make_shared<SpriteFrame>(SpriteFrame{"f", bg->texture(), {2, 2, 4, 4}, false, {}, {8, 6}});
  auto fromFrame = Sprite::createWithSpriteFrame(frame);
  ASSERT_TRUE(fromFrame);
  EXPECT_EQ(fromFrame->contentSize(), (Size{8, 6}));

  auto label = Label::create("Loading", "", 24);
  bg->setPosition(480, 270);
  bg->setScale(2);
  bg->addChild(fromFrame);
  fromFrame->setPosition(5, 5);
  scene->addChild(bg);
  scene->addChild(label, 10);
  label->setPosition(480, 93);
  // The inner sprite is placed from its parent's bottom-left corner: x is 480 - 0.5 * 20 * 2 =
  // 460, plus 5 * 2, which gives 470. In the same way y is 260 + 10 = 270. The scale of 2 is
  // inherited.
  EXPECT_EQ(dumpTree(*scene),
            "Scene z=0 pos=(0,0) world=(0,0) scale=(1,1) anchor=(0,0) size=(960,540)\n"
            "  Sprite z=0 pos=(480,270) world=(480,270) scale=(2,2) anchor=(0.5,0.5) size=(20,10) "
            "texture=\"bg.png\"\n"
            "    Sprite z=0 pos=(5,5) world=(470,270) scale=(2,2) anchor=(0.5,0.5) size=(8,6) "
            "texture=\"bg.png\" frame=\"f\"\n"
            "  Label z=10 pos=(480,93) world=(480,93) scale=(1,1) anchor=(0.5,0.5) size=(92.4,30) "
            "text=\"Loading\" font=\"\" size=24 color=(255,255,255)\n");
}

TEST_F(NodeKinds, AnimationShowsEachFrameOnTimeAndRepeats) {
  auto tex = t.engine.textures().addImage("bg.png");
  std::vector<std::shared_ptr<SpriteFrame>> fs;
  // The frames share one texture and differ only by name, which is what the samples below compare.
  for (int i = 0; i < 3; ++i) fs.push_back(SpriteFrame::fromTexture(tex, "f" + std::to_string(i)));
  fs.insert(fs.begin() + 1, nullptr);  // a missing frame is left out
  auto busy = Sprite::create();
  EXPECT_EQ(busy->describe(), "empty");
  scene->addChild(busy);
  std::vector<std::pair<double, std::string>> seen;
  // Three frames of 0.05 s make a round of 0.15 s, so f0 is back at 0.16. Had the null frame kept
  // a time slot, f1 would not show at 0.06.
  busy->runAction(actions::repeatForever(actions::animate(fs, 0.05)));
  // Sample between frame changes, off the frame grid.
  for (double at : {0.01, 0.06, 0.11, 0.16, 0.21}) {
    t.engine.runUntil(at);
    seen.emplace_back(at, busy->spriteFrame()->name);
  }
  std::vector<std::pair<double, std::string>> want = {
      {0.01, "f0"}, {0.06, "f1"}, {0.11, "f2"}, {0.16, "f0"}, {0.21, "f1"}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(busy->contentSize(), (Size{20, 10}));
}

TEST_F(NodeKinds, LabelSizeIsEstimatedFromTheText) {
  struct Case {
    std::string text;
    double size;
    Size want;
  } cases[] = {
      {"", 24, {0, 0}},           {"ab", 20, {22, 25}},
      {"ab\nabcd", 10, {22, 25}}, {"\xe5\x8a\xa0\xe8\xbd\xbd", 16, {32, 20}},  // two wide characters
      {"\xff", 10, {5.5, 12.5}},  // a stray byte counts as one character
  };
  // The expected sizes follow from 0.55 of the font size for a narrow character, the whole size
  // for a wide one and 1.25 for each line. The widest line counts: "ab\nabcd" at size 10 is 4 *
  // 5.5 = 22 wide and 2 * 12.5 = 25 high.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Size got = Label::estimateSize(c.text, c.size);
    EXPECT_NEAR(got.width, c.want.width, 1e-9);
    EXPECT_NEAR(got.height, c.want.height, 1e-9);
  }
  auto l = Label::create("a", "Arial", 10, {249, 230, 203});
  // A new text must update the size, here 4 * 5.5 = 22, and leave the colour alone.
  l->setString("abcd");
  EXPECT_NEAR(l->contentSize().width, 22, 1e-9);
  EXPECT_EQ(l->color(), (Color3B{249, 230, 203}));
}

TEST_F(NodeKinds, NineSliceStretchesTheCentreOnly) {
  auto bar = NineSliceSprite::create(t.engine.textures(), "bar.png", {1, 0, 86, 19});
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->contentSize(), (Size{88, 19}));
  // The insets leave one pixel at each side of the 88, so at 580 wide the centre takes 580 - 2 =
  // 578 while the ends keep their width.
  bar->setPreferredSize({580, 19});
  auto s = bar->slices();
  ASSERT_EQ(s.size(), 3u);  // the insets span the full height: one row
  EXPECT_EQ(s[0].source, (Rect{0, 0, 1, 19}));
  EXPECT_EQ(s[0].dest, (Rect{0, 0, 1, 19}));
  EXPECT_EQ(s[1].source, (Rect{1, 0, 86, 19}));
  EXPECT_EQ(s[1].dest, (Rect{1, 0, 578, 19}));
  EXPECT_EQ(s[2].dest, (Rect{579, 0, 1, 19}));

  auto box = NineSliceSprite::create(t.engine.textures(), "bg.png", {});  // the middle third
  ASSERT_TRUE(box);
  // Each side border is 20 / 3 wide, together more than 5, so both shrink to 2.5 and the centre
  // column vanishes. The height has room for all three rows, which leaves 2 * 3 = 6 slices.
  box->setPreferredSize({5, 40});
  s = box->slices();
  ASSERT_EQ(s.size(), 6u);  // borders shrink to fit 5 units; no centre column
  EXPECT_NEAR(s[0].dest.width, 2.5, 1e-9);
  EXPECT_NEAR(s[0].dest.y, 40 - 10.0 / 3, 1e-9);  // the top row sits at the top
  // Insets that reach past the 20 by 10 texture are cut at its edge: from (15, 5) only 5 by 5
  // remain.
  auto clipped = NineSliceSprite::create(t.engine.textures(), "bg.png", {15, 5, 50, 50});
  EXPECT_EQ(clipped->capInsets(), (Rect{15, 5, 5, 5}));
  EXPECT_EQ(NineSliceSprite::create(t.engine.textures(), "nope.png", {1, 1, 1, 1}), nullptr);
}

TEST_F(NodeKinds, FillBarClampsItsPercentAndFillsFromTheLeft) {
  auto image = NineSliceSprite::create(t.engine.textures(), "bar.png", {1, 0, 86, 19});
  image->setPreferredSize({580, 19});
  auto bar = FillBar::create(image);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->contentSize(), (Size{580, 19}));
  EXPECT_EQ(bar->percent(), 0);
  // Values outside 0 to 100 move to the nearer end. NaN, which fails every ordered comparison,
  // must become 0. At 42.5 the filled part is 580 * 0.425 = 246.5 wide.
  for (auto [in, want] : std::vector<std::pair<double, double>>{
           {42.5, 42.5}, {-5, 0}, {150, 100}, {std::nan(""), 0}, {100, 100}}) {
    bar->setPercent(in);
    EXPECT_EQ(bar->percent(), want) << in;
    EXPECT_EQ(bar->filledRect(), (Rect{0, 0, 580 * want / 100, 19}));
  }
  EXPECT_EQ(FillBar::create(nullptr), nullptr);

  // The alpha of the colour becomes the layer's opacity, and its anchor is the bottom-left corner,
  // unlike the centred anchor of a sprite.
  auto white = LayerColor::create({255, 255, 255, 200}, {960, 540});
  EXPECT_EQ(white->opacity(), 200);
  EXPECT_EQ(white->anchorPoint(), (Vec2{0, 0}));
  EXPECT_EQ(white->contentSize(), (Size{960, 540}));
}

}  // namespace
}  // namespace preflight
