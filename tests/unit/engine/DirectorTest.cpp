/*
 * Checks how the director fits a fixed design area into a frame of another shape, how touch pixels
 * map back through that fit, and which settings it ignores. Each test, and each resolution case,
 * builds its own platform, so no setting carries over.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"

namespace preflight {
namespace {

struct ResolutionCase {
  Size frame;
  ResolutionPolicy policy;
  double scale;
  Rect viewport;  // pixels
  Rect visible;   // design units
};

TEST(Director, DesignResolutionPolicies) {
  // The candidate scales are frame / design on each axis; NoBorder takes the larger, ShowAll the
  // smaller. For 800x600 they are 0.833 and 1.111. NoBorder draws 1066.7 pixels wide, so 133.3 are
  // cut on each side, which is 120 design units and leaves 720 visible. ShowAll draws 450 high,
  // leaving 75 free above and below.
  const ResolutionCase cases[] = {
      {{960, 540}, ResolutionPolicy::NoBorder, 1, {0, 0, 960, 540}, {0, 0, 960, 540}},
      {{1920, 1080}, ResolutionPolicy::NoBorder, 2, {0, 0, 1920, 1080}, {0, 0, 960, 540}},
      // Narrower frame: height decides, left and right are cut off.
      {{800, 600},
       ResolutionPolicy::NoBorder,
       600.0 / 540,
       {-400.0 / 3, 0, 9600.0 / 9, 600},
       {120, 0, 720, 540}},
      // Wider frame: width decides, top and bottom are cut off.
      {{2000, 900}, ResolutionPolicy::NoBorder, 2000.0 / 960, {0, -112.5, 2000, 1125}, {0, 54, 960, 432}},
      {{800, 600}, ResolutionPolicy::ShowAll, 800.0 / 960, {0, 75, 800, 450}, {0, 0, 960, 540}},
  };
  for (const auto& c : cases) {
    test::TestPlatform t;
    Director& d = t.engine.director();
    d.setFrameSize(c.frame);
    d.setDesignResolutionSize(960, 540, c.policy);
    SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
    EXPECT_DOUBLE_EQ(d.scaleX(), c.scale);
    EXPECT_DOUBLE_EQ(d.scaleY(), c.scale);
    EXPECT_EQ(d.winSize(), (Size{960, 540}));
    Rect vp = d.viewport(), vis = d.visibleRect();
    for (auto [got, want] : {std::pair{vp.x, c.viewport.x},
                             {vp.y, c.viewport.y},
                             {vp.width, c.viewport.width},
                             {vp.height, c.viewport.height},
                             {vis.x, c.visible.x},
                             {vis.y, c.visible.y},
                             {vis.width, c.visible.width},
                             {vis.height, c.visible.height}})
      EXPECT_NEAR(got, want, 1e-9);
  }
}

TEST(Director, TouchPixelsMapToDesignUnitsThroughTheCut) {
  test::TestPlatform t;
  Director& d = t.engine.director();
  d.setFrameSize({800, 600});
  d.setDesignResolutionSize(960, 540, ResolutionPolicy::NoBorder);
  // The frame's top-left pixel shows the design point (120, 540); its bottom-right (840, 0).
  Vec2 tl = d.pixelToDesign({0, 0});
  // Pixel y grows downwards and design y upwards, so the bottom row maps to 0. For x, (800 +
  // 133.3) / 1.111 = 840.
  Vec2 br = d.pixelToDesign({800, 600});
  EXPECT_NEAR(tl.x, 120, 1e-9);
  EXPECT_NEAR(tl.y, 540, 1e-9);
  EXPECT_NEAR(br.x, 840, 1e-9);
  EXPECT_NEAR(br.y, 0, 1e-9);
}

TEST(Director, WithoutDesignResolutionTheFrameIsTheWindowAndBadValuesAreIgnored) {
  test::TestPlatform t;
  Director& d = t.engine.director();
  d.setFrameSize({1280, 720});
  EXPECT_EQ(d.winSize(), (Size{1280, 720}));
  EXPECT_DOUBLE_EQ(d.scaleX(), 1);
  // A zero width is refused as a whole: the valid height is not taken either, and the frame's size
  // stays in force.
  d.setDesignResolutionSize(0, 540, ResolutionPolicy::NoBorder);
  EXPECT_EQ(d.winSize(), (Size{1280, 720}));
  d.setAnimationInterval(0);
  EXPECT_DOUBLE_EQ(d.animationInterval(), 1.0 / 30);
}

}  // namespace
}  // namespace preflight
