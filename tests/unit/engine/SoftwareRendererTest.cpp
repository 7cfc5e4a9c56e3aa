/*
 * Draws small scenes and checks single pixels against colours worked out by hand. All but one test
 * use a 200 x 100 frame with an equal design size, so one unit is one pixel; units count up from
 * the bottom while pixel rows count down from the top, which puts unit y in row 99 - y. Nodes go
 * into the scene, mostly through the layer and sprite helpers, and are drawn before a pixel is
 * read. Many probes sit on the outermost pixel of a shape or just outside it, so an error of one
 * pixel shows.
 */
#include <gtest/gtest.h>

#include "RenderFixtures.h"
#include "engine/FillBar.h"
#include "engine/LayerColor.h"
#include "engine/NineSliceSprite.h"
#include "engine/Sprite.h"
#include "engine/VideoPlayer.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using namespace test;

std::shared_ptr<LayerColor> layer(Color4B c, Rect r) {
  auto l = LayerColor::create(c, {r.width, r.height});
  l->setPosition(r.x, r.y);
  return l;
}

// One texel spans scale units: the 4 x 2 texture at scale 10 covers 40 x 20. The default anchor
// puts pos at the centre, and {0, 0} puts it at the bottom-left corner.
std::shared_ptr<Sprite> sprite(std::shared_ptr<Texture> tex, Vec2 pos, double scale = 1,
                               Vec2 anchor = {0.5, 0.5}) {
  auto s = Sprite::createWithTexture(std::move(tex));
  s->setPosition(pos);
  s->setScale(scale);
  s->setAnchorPoint(anchor);
  return s;
}

TEST(SoftwareRenderer, SpritesLandWhereTheirAnchorSaysTopRowUp) {
  RenderScene r;
  r.scene->addChild(layer(kBlue, {0, 0, 200, 100}));
  // 4 x 2 texels: red and green on the top row, white and yellow below.
  auto quads = makeTexture(
      4, 2, [](int x, int y) { return y == 0 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kWhite : kYellow); });
  // Bottom-left corner at (20, 10), 40 x 20 units: pixel rows 70..89, columns 20..59.
  r.scene->addChild(sprite(quads, {20, 10}, 10, {0, 0}));
  // Centred on (150, 50), 10 x 10: columns and rows 145..154.
  r.scene->addChild(sprite(solid(10, 10, kRed), {150, 50}));
  r.draw();

  // Each texel is a 10 x 10 block, the first at column 20, row 70. Column 25 is in texel 0 and
  // column 45 in texel 2, rows 75 and 85 in texel rows 0 and 1, so the four probes meet the four
  // colours.
  EXPECT_TRUE(near(r.at(25, 75), kRed));
  EXPECT_TRUE(near(r.at(45, 75), kGreen));
  EXPECT_TRUE(near(r.at(25, 85), kWhite));
  EXPECT_TRUE(near(r.at(45, 85), kYellow));
  for (auto [x, y] : {std::pair{19, 75}, {60, 75}, {25, 69}, {25, 90}})
    EXPECT_TRUE(near(r.at(x, y), kBlue)) << x << "," << y;

  EXPECT_TRUE(near(r.at(150, 50), kRed));
  EXPECT_TRUE(near(r.at(145, 45), kRed));
  EXPECT_TRUE(near(r.at(154, 54), kRed));
  EXPECT_TRUE(near(r.at(144, 50), kBlue));
  EXPECT_TRUE(near(r.at(155, 50), kBlue));
  EXPECT_TRUE(near(r.at(150, 55), kBlue));
}

TEST(SoftwareRenderer, NoBorderCutsTheOverflowEquallyOffBothSides) {
  // 960 x 540 on 800 x 600: scale 10/9, the design area is 1066.7 px wide and
  // 133.3 px of it are cut off on each side.
  RenderScene r({800, 600}, {960, 540});
  r.scene->addChild(layer(kRed, {0, 0, 960, 540}));
  r.scene->addChild(layer(kGreen, {0, 0, 120, 540}));      // entirely in the cut-off part
  r.scene->addChild(layer(kGreen, {840, 0, 120, 540}));    // likewise on the right
  r.scene->addChild(layer(kWhite, {120, 0, 30, 540}));     // 120..150: pixels 0..32 (to 33.3)
  // 479 - 120 units times 10/9 is 398.9, and the far side ends at 401.1, so pixel 400 lies inside
  // across, as row 300 does down (298.9 to 301.1).
  r.scene->addChild(layer(kBlue, {479, 269, 2, 2}));       // the design centre
  r.scene->addChild(layer(kYellow, {400, 530, 160, 10}));  // the top rows
  const Framebuffer& fb = r.draw();
  ASSERT_EQ(fb.width(), 800);
  ASSERT_EQ(fb.height(), 600);

  for (int y : {0, 300, 599}) {
    EXPECT_TRUE(near(r.at(0, y), kWhite)) << y;
    EXPECT_TRUE(near(r.at(32, y), kWhite)) << y;
    // The right strip starts at (840 - 120) * 10/9 = 800, one past the last column. Tolerance 0
    // makes this fail only on the exact green.
    EXPECT_FALSE(near(r.at(799, y), kGreen, 0)) << y;
  }
  // White ends at 33.3 and the centre of pixel 33 is at 33.5, so red shows here.
  EXPECT_TRUE(near(r.at(33, 300), kRed));
  EXPECT_TRUE(near(r.at(400, 300), kBlue));
  EXPECT_TRUE(near(r.at(400, 5), kYellow));
  EXPECT_TRUE(near(r.at(400, 12), kRed));
}

TEST(SoftwareRenderer, NineSliceKeepsCornersAndStretchesEdges) {
  RenderScene r;
  // 30 x 30: 10-pixel red corners, green edges, a blue centre.
  auto tex = makeTexture(30, 30, [](int x, int y) {
    bool edgeX = x < 10 || x >= 20, edgeY = y < 10 || y >= 20;
    return edgeX && edgeY ? kRed : edgeX || edgeY ? kGreen : kBlue;
  });
  auto nine = NineSliceSprite::createWithSpriteFrame(SpriteFrame::fromTexture(tex), {10, 10, 10, 10});
  // Growing from 30 x 30 to 120 x 60 leaves the corners 10 pixels square, so the middle columns
  // stretch from 10 to 100 and the middle rows from 10 to 40.
  nine->setPreferredSize({120, 60});
  nine->setAnchorPoint({0, 0});
  nine->setPosition(10, 20);  // columns 10..129, rows 20..79
  r.scene->addChild(nine);
  r.draw();

  // Coloured probes sit on both sides of the seams, at columns 19 and 20 or 119 and 120, and rows
  // 29 and 30 or 69 and 70. The black ones lie one pixel outside each side.
  struct Probe {
    int x, y;
    Color4B want;
  } probes[] = {
      {10, 20, kRed},    {19, 29, kRed},   {20, 20, kGreen},  {19, 30, kGreen},   // top-left corner is 10 px
      {129, 79, kRed},   {120, 70, kRed},  {119, 70, kGreen}, {120, 69, kGreen},  // bottom-right too
      {129, 20, kRed},   {10, 79, kRed},   {70, 25, kGreen},  {15, 50, kGreen},
      {70, 50, kBlue},   {20, 30, kBlue},  {119, 69, kBlue},  {9, 20, kBlack},
      {130, 50, kBlack}, {70, 19, kBlack}, {70, 80, kBlack},
  };
  for (const auto& p : probes) EXPECT_TRUE(near(r.at(p.x, p.y), p.want)) << p.x << "," << p.y;
}

TEST(SoftwareRenderer, FillBarShowsOnlyTheFilledLeftPart) {
  // 250 percent must look like 100: the fill is held to the full width.
  struct Case {
    double percent;
    int litColumns;
  } cases[] = {{0, 0}, {50, 50}, {100, 100}, {250, 100}};
  for (const auto& c : cases) {
    RenderScene r;
    auto image = NineSliceSprite::createWithSpriteFrame(SpriteFrame::fromTexture(solid(30, 10, kWhite)),
                                                        {10, 0, 10, 10});
    image->setPreferredSize({100, 10});
    auto bar = FillBar::create(image);
    bar->setPosition(100, 50);  // columns 50..149
    bar->setPercent(c.percent);
    r.scene->addChild(bar);
    r.draw();
    // Row 50 crosses the bar, which covers rows 45..54. Scanning all 200 columns also finds white
    // outside the bar; firstLit stays -1 when nothing is lit.
    int lit = 0, firstLit = -1;
    for (int x = 0; x < 200; ++x)
      if (near(r.at(x, 50), kWhite)) {
        ++lit;
        if (firstLit < 0) firstLit = x;
      }
    EXPECT_EQ(lit, c.litColumns) << c.percent;
    if (c.litColumns > 0) {
      EXPECT_EQ(firstLit, 50) << c.percent;
    }
  }
}

TEST(SoftwareRenderer, OpacityTintAndTextureAlphaBlendOverWhatIsBelow) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    Color4B want;
  } cases[] = {
      {"half-transparent sprite",
       [](Scene& s) {
         auto sp = sprite(solid(20, 20, kBlack), {100, 50});
         // 128 / 255 is 0.502 coverage: black leaves 255 * 0.498 = 127 of the white.
         sp->setOpacity(128);
         s.addChild(sp);
       },
       {127, 127, 127, 255}},
      {"parent opacity carries down",
       [](Scene& s) {
         auto parent = Node::create();
         // The child keeps full opacity itself; the parent's 128 has to multiply into it to give
         // the same 127.
         parent->setOpacity(128);
         parent->addChild(sprite(solid(20, 20, kBlack), {100, 50}));
         s.addChild(parent);
       },
       {127, 127, 127, 255}},
      {"colour tints a white texture",
       [](Scene& s) {
         auto sp = sprite(solid(20, 20, kWhite), {100, 50});
         sp->setColor({255, 0, 0});
         s.addChild(sp);
       },
       kRed},
      {"texture alpha",
       [](Scene& s) {
         // Red is 255 in both the texture and the background and stays so; green and blue keep 255
         // * 0.498 = 127 of the white.
         s.addChild(sprite(solid(20, 20, {255, 0, 0, 128}), {100, 50}));
       },
       {255, 127, 127, 255}},
      {"layer opacity",
       [](Scene& s) {
         auto l = layer(kBlue, {90, 40, 20, 20});
         // 51 / 255 is 0.2: red and green fall to 255 * 0.8 = 204, blue stays 255.
         l->setOpacity(51);
         s.addChild(l);
       },
       {204, 204, 255, 255}},
      {"faded out parent",
       [](Scene& s) {
         auto parent = Node::create();
         parent->setOpacity(0);
         parent->addChild(sprite(solid(20, 20, kBlack), {100, 50}));
         s.addChild(parent);
       },
       kWhite},
      {"hidden parent",
       [](Scene& s) {
         auto parent = Node::create();
         parent->setVisible(false);
         parent->addChild(sprite(solid(20, 20, kBlack), {100, 50}));
         s.addChild(parent);
       },
       kWhite},
  };
  for (const auto& c : cases) {
    RenderScene r;
    r.scene->addChild(layer(kWhite, {0, 0, 200, 100}));
    c.build(*r.scene);
    r.draw();
    EXPECT_TRUE(near(r.at(100, 50), c.want)) << c.name;
  }
}

TEST(SoftwareRenderer, BilinearMixesNeighboursWithoutDarkFringes) {
  RenderScene r({200, 100}, {200, 100}, Sampling::Bilinear);
  r.scene->addChild(layer(kWhite, {0, 0, 200, 100}));
  // Black beside white, and red beside fully transparent black, 100 times larger.
  r.scene->addChild(
      sprite(makeTexture(2, 1, [](int x, int) { return x ? kWhite : kBlack; }), {0, 0}, 50, {0, 0}));
  // Laid beside the first, over columns 100..199. Both sprites show each texel as 50 x 50 pixels,
  // with texel centres 25 and 75 columns from their left side.
  r.scene->addChild(sprite(makeTexture(2, 1,
                                       [](int x, int) {
                                         // Black lies under the zero alpha: mixed in without
                                         // weighting by alpha, it would pull the red channel at
                                         // column 150 down to about 191 over white, where the
                                         // weighted mix keeps 255.
                                         return x ? Color4B{0, 0, 0, 0} : kRed;
                                       }),
                           {100, 0}, 50, {0, 0}));
  r.draw();
  EXPECT_TRUE(near(r.at(10, 80), kBlack));
  EXPECT_TRUE(near(r.at(90, 80), kWhite));
  // Column 50 has its centre at 50.5, which gives 51 percent white, or 130; the tolerance of 3
  // covers the distance to 128.
  EXPECT_TRUE(near(r.at(50, 80), {128, 128, 128, 255}, 3));
  // Halfway into the transparent texel the red is half covered: pink, never dark.
  EXPECT_TRUE(near(r.at(150, 80), {255, 128, 128, 255}, 3));
  EXPECT_TRUE(near(r.at(110, 80), kRed));
}

TEST(SoftwareRenderer, LaterAndHigherDrawOnTop) {
  struct Case {
    const char* name;
    std::function<void(Scene&, Node::Ptr red, Node::Ptr green)> build;
    Color4B want;
  } cases[] = {
      {"higher z added first",
       [](Scene& s, auto red, auto green) {
         s.addChild(red, 1);
         s.addChild(green, 0);
       },
       kRed},
      {"equal z: the later one",
       [](Scene& s, auto red, auto green) {
         s.addChild(red);
         s.addChild(green);
       },
       kGreen},
      {"negative child goes under its parent",
       [](Scene& s, auto red, auto green) {
         s.addChild(red);
         green->setPosition(10, 10);  // over red's centre in red's units
         red->addChild(green, -1);
       },
       kRed},
      {"child goes over its parent",
       [](Scene& s, auto red, auto green) {
         s.addChild(red);
         green->setPosition(10, 10);
         red->addChild(green);
       },
       kGreen},
      {"z changed after adding",
       [](Scene& s, auto red, auto green) {
         s.addChild(red);
         s.addChild(green);
         red->setLocalZOrder(5);
       },
       kRed},
  };
  for (const auto& c : cases) {
    RenderScene r;
    // Red covers units 80..120 by 30..70, green 90..130 by 40..80, so both lie over the probe at
    // (100, 50). At (10, 10) inside red, whose corner is (80, 30), green lands on the same spot.
    auto red = sprite(solid(40, 40, kRed), {100, 50});
    auto green = sprite(solid(40, 40, kGreen), {90, 40}, 1, {0, 0});
    c.build(*r.scene, red, green);
    r.draw();
    EXPECT_TRUE(near(r.at(100, 50), c.want)) << c.name;
  }
}

TEST(SoftwareRenderer, RotatedAndTrimmedFramesShowTheirImageUpright) {
  RenderScene r;
  // The image is 3 x 2: red green blue over cyan magenta yellow. Stored a
  // quarter turn clockwise it is 2 x 3: cyan red / magenta green / yellow blue.
  Color4B stored[3][2] = {{kCyan, kRed}, {kMagenta, kGreen}, {kYellow, kBlue}};
  // Upright texel (x, y) sits at stored column 1 - y, row x: blue at (2, 0) is stored[2][1].
  auto sheet = makeTexture(2, 3, [&](int x, int y) { return stored[y][x]; });
  // The rectangle gives the upright size 3 x 2, although the texels occupy 2 x 3 in the sheet.
  auto rotated = std::make_shared<SpriteFrame>(SpriteFrame{"r", sheet, {0, 0, 3, 2}, true, {}, {3, 2}});
  auto upright = Sprite::createWithSpriteFrame(rotated);
  upright->setAnchorPoint({0, 0});
  upright->setScale(10);  // columns 0..29, rows 80..99
  r.scene->addChild(upright);

  // A 2 x 2 image trimmed out of a 6 x 4 one, its centre 1 right and 1 down of
  // the untrimmed centre: it covers units 3..5 x 0..2 of the sprite.
  auto trimmed = std::make_shared<SpriteFrame>(
      SpriteFrame{"t", solid(2, 2, kRed), {0, 0, 2, 2}, false, {1, -1}, {6, 4}});
  auto sp = Sprite::createWithSpriteFrame(trimmed);
  sp->setAnchorPoint({0, 0});
  sp->setPosition(100, 0);
  sp->setScale(10);  // red at columns 130..149, rows 80..99
  r.scene->addChild(sp);
  r.draw();

  Color4B want[2][3] = {{kRed, kGreen, kBlue}, {kCyan, kMagenta, kYellow}};
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col)
      EXPECT_TRUE(near(r.at(col * 10 + 5, 85 + row * 10), want[row][col])) << row << "," << col;
  EXPECT_TRUE(near(r.at(130, 90), kRed));
  EXPECT_TRUE(near(r.at(149, 80), kRed));
  EXPECT_TRUE(near(r.at(129, 90), kBlack));
  EXPECT_TRUE(near(r.at(150, 90), kBlack));
  EXPECT_TRUE(near(r.at(140, 79), kBlack));
}

// Players that show a fixed picture, as a decoding backend's would.
class PictureBackend : public VideoBackend {
 public:
  struct PicturePlayer : Player {
    std::shared_ptr<Texture> pic;
    void setFileName(const std::string&) override {}
    void setKeepAspectRatio(bool) override {}
    void setFullScreen(bool) override {}
    void setBounds(Rect) override {}
    void play() override {}
    void stop() override {}
    std::shared_ptr<Texture> picture() const override { return pic; }
  };
  std::unique_ptr<Player> createPlayer(StateSink) override {
    auto p = std::make_unique<PicturePlayer>();
    // Copied when the player is made, so pic has to be set on the backend before then. Left null,
    // the player has no picture to show.
    p->pic = pic;
    return p;
  }
  std::shared_ptr<Texture> pic;
};

TEST(SoftwareRenderer, VideoPicturesLieOverTheWholeTree) {
  struct Case {
    const char* name;
    bool fullScreen, keepAspect, hasPicture;
    // A square picture kept in proportion in a 200 x 100 frame becomes 100 x 100 at columns
    // 50..149, with black bars instead of the green layer.
    std::vector<std::pair<Vec2, Color4B>> probes;  // pixel, colour
  } cases[] = {
      {"full screen, stretched", true, false, true, {{{0, 0}, kRed}, {{199, 99}, kRed}, {{100, 50}, kRed}}},
      {"in its box",
       false,
       false,
       true,
       {{{20, 20}, kRed}, {{39, 39}, kRed}, {{40, 40}, kGreen}, {{19, 30}, kGreen}}},
      {"full screen, proportions kept",
       true,
       true,
       true,
       {{{50, 0}, kRed}, {{149, 99}, kRed}, {{49, 50}, kBlack}, {{150, 50}, kBlack}}},
      {"no picture yet", true, false, false, {{{100, 50}, kGreen}}},
  };
  for (const auto& c : cases) {
    RenderScene r;
    PictureBackend backend;
    if (c.hasPicture) backend.pic = solid(2, 2, kRed);
    auto video = VideoPlayer::create(backend, r.t.files);
    video->setContentSize({20, 20});
    video->setPosition(30, 70);  // pixels 20..39 both ways
    video->setFullScreenEnabled(c.fullScreen);
    video->setKeepAspectRatioEnabled(c.keepAspect);
    r.scene->addChild(video);
    // z 10 draws this layer after the widget, yet the picture must still cover it; green shows
    // only outside the box or when there is no picture.
    r.scene->addChild(layer(kGreen, {0, 0, 200, 100}), 10);  // above the widget in the tree
    r.draw();
    for (auto& [at, want] : c.probes)
      EXPECT_TRUE(near(r.at(static_cast<int>(at.x), static_cast<int>(at.y)), want))
          << c.name << " " << at.x << "," << at.y;
  }
}

// The picture of the scene a video plays over: the video left out, the rest
// (what lies above the widget in the tree included) as drawn.
TEST(SoftwareRenderer, ScenePictureLeavesTheVideoOut) {
  preflight::testing::TempDir dir;
  RenderScene r;
  PictureBackend backend;
  backend.pic = solid(2, 2, kRed);
  auto video = VideoPlayer::create(backend, r.t.files);
  video->setFullScreenEnabled(true);
  r.scene->addChild(layer(kGreen, {0, 0, 200, 100}));
  r.scene->addChild(video);
  r.scene->addChild(layer(kBlue, {0, 0, 20, 10}), 10);
  r.draw();
  // Makes sure the video really is in the drawn frame, since otherwise leaving it out of the file
  // would prove nothing.
  ASSERT_TRUE(near(r.at(100, 50), kRed));

  std::string error;
  ASSERT_TRUE(r.renderer->writeScenePng(r.t.engine.director(), dir / "scene.png", error)) << error;
  auto img = decodePng(dir.read("scene.png"), error);
  ASSERT_TRUE(img) << error;
  ASSERT_EQ(img->width, 200);
  auto pixel = [&](int x, int y) {
    // Rows are packed without padding, 4 bytes a texel: (5, 95) starts at (95 * 200 + 5) * 4 =
    // 76020. Reading through unsigned bytes keeps channels above 127 from turning negative where
    // char is signed.
    const auto* p = reinterpret_cast<const std::uint8_t*>(img->rgba.data()) + (y * img->width + x) * 4;
    return Color4B{p[0], p[1], p[2], p[3]};
  };
  EXPECT_TRUE(near(pixel(100, 50), kGreen));
  EXPECT_TRUE(near(pixel(5, 95), kBlue));  // the layer above, bottom-left (top row up)
  EXPECT_TRUE(near(r.at(100, 50), kRed)) << "the drawn frame should stay as it was";
}

}  // namespace
}  // namespace preflight
