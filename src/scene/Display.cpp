/*
 * Settles the design size, hands it to the director and derives the layout numbers from the window
 * size that comes back. The order matters: the screen configuration has to be loaded before
 * chooseScale reads the settings, and chooseScale may rewrite a design dimension that
 * setDesignResolutionSize then takes.
 */
#include "scene/Display.h"

#include <cmath>

#include "engine/Engine.h"
#include "platform/FrameTime.h"
#include "platform/Log.h"
#include "settings/ScreenConfig.h"

namespace preflight {
namespace {

void loadScreenConfigOnce(ScriptHost& script, Settings& settings) {
  if (script.isLoaded(kScreenConfigModule)) return;
  // A loader registered earlier under this name is kept and used instead. The one made here holds
  // settings by reference, so settings must still exist whenever the module is required.
  if (!script.isPreloaded(kScreenConfigModule)) {
    script.preload(kScreenConfigModule, [&settings] { loadScreenConfig(settings); });
  }
  script.require(kScreenConfigModule);
}

// The fallback stands in for a setting that does not convert to a number.
double number(const Settings& settings, const char* name, double fallback) {
  return settings.get(name).toNumber().value_or(fallback);
}

// The scale of the chosen mode; the design dimension that the mode frees is
// rewritten so that the design area takes the frame's aspect ratio.
double chooseScale(Settings& settings, Size frame) {
  double designW = number(settings, "CONFIG_SCREEN_WIDTH", kDesignWidth);
  double designH = number(settings, "CONFIG_SCREEN_HEIGHT", kDesignHeight);
  std::pair<double, double> factors{frame.width / designW, frame.height / designH};
  // The callback replaces both factors and is called whatever the mode is; the mode then decides
  // which of the two counts, if either.
  if (auto* callback = settings.get("CONFIG_SCREEN_AUTOSCALE_CALLBACK").asOperation<AutoscaleCallback>()) {
    factors = (*callback)(frame.width, frame.height);
  }
  const std::string mode = settings.text("CONFIG_SCREEN_AUTOSCALE");
  const bool fixedWidth = mode == "FIXED_WIDTH";
  // Another mode leaves the configured design size alone, whatever the factors are.
  if (!fixedWidth && mode != "FIXED_HEIGHT") return 1;
  double scale = fixedWidth ? factors.first : factors.second;
  // A frame of no size would write an infinite or undefined design size into
  // settings the game reads too; keep the configured one instead.
  if (!(scale > 0) || !std::isfinite(scale)) {
    log::printf("display: no scaling for a scale of %.2f", scale);
    return 1;
  }
  // For a 960x640 design on a 1920x1080 frame the factors are 2 and 1.6875. FIXED_WIDTH keeps 960
  // and sets the height to 1080 / 2 = 540; FIXED_HEIGHT keeps 640 and sets the width to 1920 /
  // 1.6875 = 1137.78.
  if (fixedWidth) {
    settings.set("CONFIG_SCREEN_HEIGHT", frame.height / scale);
  } else {
    settings.set("CONFIG_SCREEN_WIDTH", frame.width / scale);
  }
  return scale;
}

// The design size is read back from the settings, so the log shows it as chooseScale left it. The
// fallback here is 0, so an unusable setting shows as 0.00 although the layout falls back to the
// default design size.
void logMetrics(const Settings& settings, const Display& d) {
  log::printf("# CONFIG_SCREEN_AUTOSCALE      = %s", settings.text("CONFIG_SCREEN_AUTOSCALE").c_str());
  log::printf("# CONFIG_SCREEN_WIDTH          = %.2f", number(settings, "CONFIG_SCREEN_WIDTH", 0));
  log::printf("# CONFIG_SCREEN_HEIGHT         = %.2f", number(settings, "CONFIG_SCREEN_HEIGHT", 0));
  log::printf("# display.widthInPixels        = %.2f", d.widthInPixels);
  log::printf("# display.heightInPixels       = %.2f", d.heightInPixels);
  log::printf("# display.contentScaleFactor   = %.2f", d.contentScaleFactor);
  log::printf("# display.width                = %.2f", d.width);
  log::printf("# display.height               = %.2f", d.height);
  log::printf("# display.cx                   = %.2f", d.cx);
  log::printf("# display.cy                   = %.2f", d.cy);
  log::printf("# display.left                 = %.2f", d.left);
  log::printf("# display.right                = %.2f", d.right);
  log::printf("# display.top                  = %.2f", d.top);
  log::printf("# display.bottom               = %.2f", d.bottom);
  log::printf("# display.c_left               = %.2f", d.c_left);
  log::printf("# display.c_right              = %.2f", d.c_right);
  log::printf("# display.c_top                = %.2f", d.c_top);
  log::printf("# display.c_bottom             = %.2f", d.c_bottom);
}

}  // namespace

void Display::align(Node& node, int anchor, std::optional<double> x, std::optional<double> y) const {
  // Checked before the cast below, where an anchor of 0 would turn into a huge index.
  if (anchor < 1 || anchor > static_cast<int>(ANCHOR_POINTS.size())) return;
  node.setAnchorPoint(ANCHOR_POINTS[static_cast<std::size_t>(anchor - 1)]);
  if (x && y) node.setPosition(*x, *y);
}

Display buildDisplay(Engine& engine, Settings& settings) {
  loadScreenConfigOnce(engine.platform().script, settings);
  Director& director = engine.director();

  Display d;
  d.sizeInPixels = director.frameSize();
  d.contentScaleFactor = chooseScale(settings, d.sizeInPixels);

  director.setDisplayStats(settings.truthy("DEBUG_FPS"));
  director.setAnimationInterval(kFrameSeconds);
  director.setDesignResolutionSize(number(settings, "CONFIG_SCREEN_WIDTH", kDesignWidth),
                                   number(settings, "CONFIG_SCREEN_HEIGHT", kDesignHeight),
                                   ResolutionPolicy::NoBorder);

  d.size = director.winSize();
  d.width = d.size.width;
  d.height = d.size.height;
  d.cx = d.width / 2;
  d.cy = d.height / 2;
  // The c_ edges are measured from the centre, the plain ones from the bottom left corner, with y
  // growing upwards. A width of 960 gives c_left -480 and c_right 480, but left 0 and right 960.
  d.c_left = -d.width / 2;
  d.c_right = d.width / 2;
  d.c_top = d.height / 2;
  d.c_bottom = -d.height / 2;
  d.left = 0;
  d.right = d.width;
  d.top = d.height;
  d.bottom = 0;
  d.widthInPixels = d.sizeInPixels.width;
  d.heightInPixels = d.sizeInPixels.height;
  logMetrics(settings, d);
  return d;
}

}  // namespace preflight
