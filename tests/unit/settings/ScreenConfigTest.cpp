/*
 * Checks the screen defaults that loadScreenConfig puts into Settings and the autoscale callback
 * it installs there. Values set beforehand survive the load, except the callback, which is
 * replaced. Calling it with a window size returns the two scale factors and writes the chosen mode
 * back to the settings.
 */
#include <gtest/gtest.h>

#include "settings/ScreenConfig.h"

namespace preflight {
namespace {

std::pair<double, double> callAutoscale(Settings& s, double w, double h) {
  const auto* cb = s.get("CONFIG_SCREEN_AUTOSCALE_CALLBACK").asOperation<AutoscaleCallback>();
  if (!cb) {
    // ASSERT macros need a void function, so the failure is recorded here and a zero pair lets the
    // caller go on.
    ADD_FAILURE() << "no autoscale callback";
    return {0, 0};
  }
  return (*cb)(w, h);
}

TEST(ScreenConfig, DesignSizeAndSwitches) {
  Settings s;
  loadScreenConfig(s);
  EXPECT_EQ(s.get("CONFIG_SCREEN_WIDTH"), Value(960));
  EXPECT_EQ(s.get("CONFIG_SCREEN_HEIGHT"), Value(540));
  EXPECT_EQ(s.text("CONFIG_SCREEN_ORIENTATION"), "landscape");
  EXPECT_EQ(s.get("DEBUG"), Value(1));
  EXPECT_EQ(s.get("DEBUG_FPS"), Value(false));
  EXPECT_EQ(s.get("DEBUG_MEM"), Value(false));
  // The mode stays unset until the callback runs for the first time.
  EXPECT_TRUE(s.get("CONFIG_SCREEN_AUTOSCALE").isAbsent());
}

TEST(ScreenConfig, ValuesAlreadySetWinOverTheDefaultsButNotOverTheRule) {
  Settings s;
  s.set("CONFIG_SCREEN_WIDTH", 1280);
  s.set("CONFIG_SCREEN_HEIGHT", "720");
  s.set("DEBUG_FPS", true);
  s.set("DEBUG_MEM", "1");
  s.set("DEBUG", 0);
  s.set("CONFIG_SCREEN_AUTOSCALE_CALLBACK", "not a rule");
  loadScreenConfig(s);
  EXPECT_EQ(s.get("CONFIG_SCREEN_WIDTH"), Value(1280));
  EXPECT_EQ(s.get("CONFIG_SCREEN_HEIGHT"), Value("720"));
  EXPECT_EQ(s.get("DEBUG_FPS"), Value(true));
  EXPECT_EQ(s.get("DEBUG_MEM"), Value("1"));
  EXPECT_EQ(s.get("DEBUG"), Value(0));
  EXPECT_EQ(s.text("CONFIG_SCREEN_ORIENTATION"), "landscape");  // unset: the default
  // The design height is the text "720" and still works as a number: 2560 / 1280 and 1440 / 720
  // both give 2.
  auto [sx, sy] = callAutoscale(s, 2560, 1440);
  EXPECT_EQ(s.text("CONFIG_SCREEN_AUTOSCALE"), "FIXED_HEIGHT");
  EXPECT_DOUBLE_EQ(sx, 2);
  EXPECT_DOUBLE_EQ(sy, 2);
}

TEST(ScreenConfig, AutoscaleFixesTheSideThatFits) {
  struct Case {
    double designW, designH, w, h;
    const char* mode;
    double sx, sy;
  } cases[] = {
      {960, 540, 960, 540, "FIXED_HEIGHT", 1, 1},
      {960, 540, 1920, 1080, "FIXED_HEIGHT", 2, 2},  // equal aspect counts as wide
      {960, 540, 800, 600, "FIXED_WIDTH", 800.0 / 960, 600.0 / 540},
      {960, 540, 2436, 1125, "FIXED_HEIGHT", 2436.0 / 960, 1125.0 / 540},
      {640, 480, 800, 600, "FIXED_HEIGHT", 1.25, 1.25},  // the design size is read at the call
      {640, 480, 799, 600, "FIXED_WIDTH", 799.0 / 640, 1.25},
  };
  // The height is fixed when the width's scale is at least the height's. For 800x600 on 960x540,
  // 0.83 is below 1.11, so the width is fixed; 2436x1125 gives 2.54 against 2.08 and fixes the
  // height.
  for (const Case& c : cases) {
    Settings s;
    loadScreenConfig(s);
    // Set after the load on purpose: a callback that had captured the size earlier would fail the
    // 640x480 rows.
    s.set("CONFIG_SCREEN_WIDTH", c.designW);
    s.set("CONFIG_SCREEN_HEIGHT", c.designH);
    auto [sx, sy] = callAutoscale(s, c.w, c.h);
    EXPECT_EQ(s.text("CONFIG_SCREEN_AUTOSCALE"), c.mode) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(sx, c.sx) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(sy, c.sy) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace preflight
