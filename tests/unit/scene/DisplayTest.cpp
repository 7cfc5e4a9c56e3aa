/*
 * Checks how buildDisplay() turns a frame size and the screen settings into a design size, hands
 * it to the engine's director and returns the measures derived from it. Building loads the screen
 * configuration module first, once per script host. Tests that need other settings therefore load
 * the configuration by hand, edit it, and preload an empty module under the same name, so that the
 * build does not overwrite the edit. Alignment is checked separately on a plain node.
 */
#include <gtest/gtest.h>

#include "SceneWorld.h"
#include "engine/Sprite.h"
#include "scene/Display.h"
#include "settings/ScreenConfig.h"

namespace preflight {
namespace {

using test::SceneWorld;

// One frame and the result expected for it. The scale is frame pixels per design unit, so the
// frame divided by the scale gives the design size: 800 / (5/6) = 960 and 600 / (5/6) = 720.
struct FrameCase {
  Size frame;
  const char* mode;
  double scale;
  Size design;
};

class DisplayFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(DisplayFrames, ShippedConfigurationSettlesTheDesignSizeAndTellsTheEngine) {
  const FrameCase& c = GetParam();
  SceneWorld w(c.frame);
  Display d = buildDisplay(w.engine, w.settings);

  EXPECT_EQ(w.settings.text("CONFIG_SCREEN_AUTOSCALE"), c.mode);
  EXPECT_DOUBLE_EQ(d.contentScaleFactor, c.scale);
  EXPECT_DOUBLE_EQ(d.width, c.design.width);
  EXPECT_DOUBLE_EQ(d.height, c.design.height);
  EXPECT_EQ(d.size, c.design);
  EXPECT_DOUBLE_EQ(d.cx, c.design.width / 2);
  EXPECT_DOUBLE_EQ(d.cy, c.design.height / 2);
  EXPECT_EQ(d.sizeInPixels, c.frame);
  EXPECT_EQ(d.widthInPixels, c.frame.width);
  EXPECT_EQ(d.heightInPixels, c.frame.height);
  // The c_ edges are measured from the centre of the design area, the plain ones from its lower
  // left corner, with y growing upwards in both.
  EXPECT_DOUBLE_EQ(d.c_left, -c.design.width / 2);
  EXPECT_DOUBLE_EQ(d.c_right, c.design.width / 2);
  EXPECT_DOUBLE_EQ(d.c_top, c.design.height / 2);
  EXPECT_DOUBLE_EQ(d.c_bottom, -c.design.height / 2);
  EXPECT_EQ(d.left, 0);
  EXPECT_DOUBLE_EQ(d.right, c.design.width);
  EXPECT_DOUBLE_EQ(d.top, c.design.height);
  EXPECT_EQ(d.bottom, 0);

  // The settled size stays in the settings for the game.
  EXPECT_DOUBLE_EQ(w.settings.get("CONFIG_SCREEN_WIDTH").asNumber(), c.design.width);
  EXPECT_DOUBLE_EQ(w.settings.get("CONFIG_SCREEN_HEIGHT").asNumber(), c.design.height);
  Director& director = w.engine.director();
  EXPECT_EQ(director.designResolutionSize(), c.design);
  // No-border applies the larger of the two axis ratios. Here the design size has the proportions
  // of the frame, so both are equal, as in 800 / 960 = 600 / 720.
  EXPECT_EQ(director.resolutionPolicy(), ResolutionPolicy::NoBorder);
  EXPECT_DOUBLE_EQ(director.animationInterval(), 1.0 / 30);
  EXPECT_FALSE(director.isDisplayStats());
  // In the fixed modes the engine's scale is the recorded one: nothing is cut off.
  EXPECT_NEAR(director.scaleX(), c.scale, 1e-12);
  EXPECT_NEAR(director.scaleY(), c.scale, 1e-12);
}

// The base design is 960 x 540. Frames at least that wide in proportion keep the height and widen
// the design: 495 x 270 gives scale 270 / 540 = 0.5 and width 495 / 0.5 = 990. Narrower ones keep
// the width and grow in height. 481 x 270 lies just on the wide side of the boundary.
INSTANTIATE_TEST_SUITE_P(Table, DisplayFrames,
                         testing::Values(FrameCase{{960, 540}, "FIXED_HEIGHT", 1, {960, 540}},
                                         FrameCase{{480, 270}, "FIXED_HEIGHT", 0.5, {960, 540}},
                                         FrameCase{{800, 600}, "FIXED_WIDTH", 5.0 / 6, {960, 720}},
                                         FrameCase{{800, 480}, "FIXED_WIDTH", 5.0 / 6, {960, 576}},
                                         FrameCase{{600, 480}, "FIXED_WIDTH", 5.0 / 8, {960, 768}},
                                         FrameCase{{495, 270}, "FIXED_HEIGHT", 0.5, {990, 540}},
                                         FrameCase{{481, 270}, "FIXED_HEIGHT", 0.5, {962, 540}}));

TEST(Display, FractionalDesignWidthIsNotRounded) {
  SceneWorld w({1001, 540});
  Display d = buildDisplay(w.engine, w.settings);
  EXPECT_DOUBLE_EQ(d.width, 1001);
  SceneWorld odd({481, 269});
  Display o = buildDisplay(odd.engine, odd.settings);
  // The scale is 269 / 540, which makes the width about 965.58. Neither it nor its half may be
  // rounded to whole units.
  EXPECT_DOUBLE_EQ(o.width, 481 / (269.0 / 540));
  EXPECT_DOUBLE_EQ(o.cx, o.width / 2);
  EXPECT_NE(o.cx, std::floor(o.cx));
}

TEST(Display, WithoutCallbackOrModeTheScaleIsOneAndTheEngineCutsTheOverflow) {
  SceneWorld w({800, 600});
  loadScreenConfig(w.settings);
  // Without the callback nothing picks a mode from the frame's proportions, so the design stays as
  // configured.
  w.settings.erase("CONFIG_SCREEN_AUTOSCALE_CALLBACK");
  w.sim.script.preload(kScreenConfigModule, [] {});  // already loaded: keep the edit above
  Display d = buildDisplay(w.engine, w.settings);
  EXPECT_EQ(d.contentScaleFactor, 1);
  EXPECT_EQ(d.size, (Size{960, 540}));
  // No-border on a narrower frame: one scale, the larger, so left and right are cut off.
  EXPECT_NEAR(w.engine.director().scaleX(), 600.0 / 540, 1e-12);
  // With the scale 600 / 540 the 800 pixels show only 720 of the 960 design units.
  EXPECT_LT(w.engine.director().visibleRect().width, 960);
}

TEST(Display, WithoutCallbackAPresetModeUsesTheConfiguredFactors) {
  SceneWorld w({800, 600});
  loadScreenConfig(w.settings);
  w.settings.erase("CONFIG_SCREEN_AUTOSCALE_CALLBACK");
  // Set before the build, the mode is used as it stands: the width stays 960, the scale is 800 /
  // 960, and the height becomes 600 / (800 / 960) = 720.
  w.settings.set("CONFIG_SCREEN_AUTOSCALE", "FIXED_WIDTH");
  w.sim.script.preload(kScreenConfigModule, [] {});
  Display d = buildDisplay(w.engine, w.settings);
  EXPECT_DOUBLE_EQ(d.contentScaleFactor, 800.0 / 960);
  EXPECT_DOUBLE_EQ(d.height, 720);
}

TEST(Display, ModeIsComparedWithItsLetterCase) {
  SceneWorld w({800, 600});
  loadScreenConfig(w.settings);
  // The callback picks the mode while the build is running and returns usable factors, 800 / 960
  // and 600 / 540. Because "fixed_width" in small letters matches no mode, those factors have no
  // effect and the scale stays 1.
  w.settings.set("CONFIG_SCREEN_AUTOSCALE_CALLBACK",
                 Value::operation(AutoscaleCallback([&w](double fw, double fh) {
                   w.settings.set("CONFIG_SCREEN_AUTOSCALE", "fixed_width");
                   return std::pair{fw / 960, fh / 540};
                 })));
  w.sim.script.preload(kScreenConfigModule, [] {});
  Display d = buildDisplay(w.engine, w.settings);
  EXPECT_EQ(d.contentScaleFactor, 1);
  EXPECT_EQ(d.size, (Size{960, 540}));
}

TEST(Display, ScreenConfigurationLoadsOncePerProcessAndDebugFpsTurnsTheOverlayOn) {
  SceneWorld w({495, 270});
  buildDisplay(w.engine, w.settings);
  // Set between the builds, since the director's overlay flag is decided during a build.
  w.settings.set("DEBUG_FPS", true);
  // A second build (a self-update reloads the scene module) keeps the
  // rewritten design width: the configuration is not loaded again.
  Display again = buildDisplay(w.engine, w.settings);
  EXPECT_EQ(std::count(w.sim.script.loadOrder().begin(), w.sim.script.loadOrder().end(), "config"), 1);
  EXPECT_DOUBLE_EQ(again.width, 990);
  EXPECT_TRUE(w.engine.director().isDisplayStats());
}

TEST(Display, FrameOfNoSizeKeepsTheConfiguredDesign) {
  // A frame of no size would give a scale of 0, and dividing by it yields no usable design size,
  // so the configured 960 x 540 must survive with scale 1.
  SceneWorld w({0, 0});
  Display d = buildDisplay(w.engine, w.settings);
  EXPECT_EQ(d.contentScaleFactor, 1);
  EXPECT_DOUBLE_EQ(w.settings.get("CONFIG_SCREEN_WIDTH").asNumber(), 960);
  EXPECT_DOUBLE_EQ(w.settings.get("CONFIG_SCREEN_HEIGHT").asNumber(), 540);
}

TEST(Display, AlignSetsTheAnchorAndPlacesOnlyWithBothCoordinates) {
  // Aligning needs no built display; a default one will do.
  Display d;
  auto node = Node::create();
  node->setPosition(7, 8);

  d.align(*node, Display::CENTER);
  EXPECT_EQ(node->anchorPoint(), (Vec2{0.5, 0.5}));
  EXPECT_EQ(node->position(), (Vec2{7, 8}));

  // A single coordinate is not enough to place the node: the anchor changes, the position stays at
  // 7, 8.
  d.align(*node, Display::TOP_RIGHT, 100);
  EXPECT_EQ(node->anchorPoint(), (Vec2{1, 1}));
  EXPECT_EQ(node->position(), (Vec2{7, 8}));

  d.align(*node, Display::CENTER_BOTTOM, 100, 20);
  EXPECT_EQ(node->anchorPoint(), (Vec2{0.5, 0}));
  EXPECT_EQ(node->position(), (Vec2{100, 20}));

  // Values that name no anchor leave the node entirely as the previous call set it, even though
  // both coordinates are given.
  for (int bad : {0, 10, -1}) {
    d.align(*node, bad, 1, 1);
    EXPECT_EQ(node->anchorPoint(), (Vec2{0.5, 0})) << bad;
    EXPECT_EQ(node->position(), (Vec2{100, 20})) << bad;
  }
}

}  // namespace
}  // namespace preflight
