/*
 * Draws labels with the software renderer and judges the text by the pixels it leaves on a black
 * background. A helper puts one label into a scene, draws it and reduces the framebuffer to the
 * number of lit pixels, their bounding box and the brightest colour. The tests compare these
 * measures with the label's position, anchor, size and colour, so they need no stored pictures;
 * the font test compares whole framebuffers with each other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "RenderFixtures.h"
#include "engine/Label.h"

namespace preflight {
namespace {

using namespace test;

// Where a label's pixels differ from the black background.
struct Ink {
  int count = 0;
  // The limits start inverted so that the first lit pixel sets all four. They mean nothing while
  // count is 0, so check count first.
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  Color4B strongest{0, 0, 0, 0};  // the brightest pixel
  // The maximum is the last lit column, hence the + 1: columns 90 to 109 have their centre at 100.
  double centreX() const { return (minX + maxX + 1) / 2.0; }
  double centreY() const { return (minY + maxY + 1) / 2.0; }
};

Ink inkOf(const Framebuffer& fb) {
  Ink ink;
  int best = 0;
  for (int y = 0; y < fb.height(); ++y)
    for (int x = 0; x < fb.width(); ++x) {
      Color4B c = fb.pixel(x, y);
      int sum = c.r + c.g + c.b;
      if (sum == 0) continue;
      ++ink.count;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
      // Glyph edges are blended with the background, so the brightest pixel comes closest to the
      // label's own colour.
      if (sum > best) {
        best = sum;
        ink.strongest = c;
      }
    }
  return ink;
}

Ink drawLabel(RenderScene& r, const std::string& text, const std::string& font, double size, Vec2 pos,
              Vec2 anchor = {0.5, 0.5}, Color3B color = {255, 255, 255}) {
  auto label = Label::create(text, font, size, color);
  label->setAnchorPoint(anchor);
  label->setPosition(pos);
  // The label stays in the scene, so a second call on the same scene would measure both texts
  // together. Callers take a fresh scene for each label.
  r.scene->addChild(label);
  return inkOf(r.draw());
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LabelRendering, TextShowsInsideItsBoxInItsColour) {
  RenderScene r;
  Ink ink = drawLabel(r, "Loading", "", 24, {100, 50}, {0.5, 0.5}, {249, 230, 203});
  ASSERT_GT(ink.count, 100);
  // The box is 92.4 x 30 units about (100, 50); the glyphs lie within it.
  EXPECT_NEAR(ink.centreX(), 100, 2);
  EXPECT_GE(ink.minX, 50);
  EXPECT_LE(ink.maxX, 150);
  EXPECT_GE(ink.minY, 35);
  EXPECT_LE(ink.maxY, 65);
  EXPECT_TRUE(near(ink.strongest, {249, 230, 203, 255}, 2));
}

TEST(LabelRendering, TheAnchorPointOfTheTextMeetsTheLabels) {
  struct Case {
    double anchorX;
    double x;
  } cases[] = {{0, 10}, {1, 190}};
  for (const auto& c : cases) {
    RenderScene r;
    Ink ink = drawLabel(r, "1.0.2_345", "", 16, {c.x, 25}, {c.anchorX, 0.5});
    ASSERT_GT(ink.count, 20) << c.anchorX;
    // Anchor 0 at x = 10 makes the text start there. Anchor 1 at x = 190 makes it end there, with
    // 189 as the last column inside. Three pixels are allowed for the blank margin beside the
    // glyphs.
    if (c.anchorX == 0) {
      EXPECT_GE(ink.minX, 10);
      EXPECT_LE(ink.minX, 13);
    } else {
      EXPECT_LE(ink.maxX, 189);
      EXPECT_GE(ink.maxX, 186);
    }
    // Scene y runs upwards and pixel rows run downwards, so y = 25 in a picture 100 high is row
    // 75.
    EXPECT_NEAR(ink.centreY(), 100 - 25, 3);
  }
}

TEST(LabelRendering, FontSizeScalesWithTheDesignResolution) {
  RenderScene once;
  // A framebuffer of 400 by 200 shows a design of 200 by 100, so text and position both double:
  // (100, 50) lands on pixel (200, 100).
  RenderScene twice({400, 200}, {200, 100});
  Ink small = drawLabel(once, "Check updating resource", "", 12, {100, 50});
  Ink large = drawLabel(twice, "Check updating resource", "", 12, {100, 50});
  ASSERT_GT(small.count, 0);
  int smallWidth = small.maxX - small.minX + 1, largeWidth = large.maxX - large.minX + 1;
  EXPECT_NEAR(largeWidth, 2 * smallWidth, 6);
  EXPECT_NEAR(large.centreX(), 200, 2);
  EXPECT_NEAR(large.centreY(), 100, 3);
}

TEST(LabelRendering, FontsComeThroughTheFileSearchOrderOrFallBack) {
  const std::string bold = fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  // A font that cannot be read gives an empty string, and the test stops here instead of comparing
  // meaningless pictures.
  ASSERT_FALSE(bold.empty());
  auto render = [&](const std::string& font) {
    RenderScene r;
    r.t.files.files["/res/fonts/bold.ttf"] = bold;
    r.t.files.files["/res/fonts/broken.ttf"] = "not a font";
    drawLabel(r, "Enter Game", font, 20, {100, 50});
    return r.renderer->framebuffer().rgba();
  };
  const auto regular = render("");
  const auto boldPixels = render("fonts/bold.ttf");
  EXPECT_NE(boldPixels, regular);
  EXPECT_EQ(render("fonts/bold"), boldPixels);  // ".ttf" is added
  // A name with no file behind it and a file that is not a font both end with the same pixels as
  // the empty font name.
  EXPECT_EQ(render("Helvetica"), regular);
  EXPECT_EQ(render("fonts/broken.ttf"), regular);
}

TEST(LabelRendering, Utf8AndSeveralLines) {
  RenderScene r;
  Ink one = drawLabel(r, "Загрузка", "", 16, {100, 50});
  EXPECT_GT(one.count, 30);
  RenderScene r2;
  Ink two = drawLabel(r2, "Загрузка\nЗагрузка", "", 16, {100, 50});
  // The ink of one line leaves out the gap between lines, so two lines must span more than twice
  // its height. The block as a whole stays centred on the label's position.
  EXPECT_GT(two.maxY - two.minY, 2 * (one.maxY - one.minY));
  EXPECT_NEAR(two.centreY(), 50, 3);
}

}  // namespace
}  // namespace preflight
