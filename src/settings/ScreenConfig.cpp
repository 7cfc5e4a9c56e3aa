#include "settings/ScreenConfig.h"

namespace preflight {
namespace {

std::pair<double, double> autoscale(Settings& settings, double w, double h) {
  double designW = settings.get("CONFIG_SCREEN_WIDTH").toNumber().value_or(kDesignWidth);
  double designH = settings.get("CONFIG_SCREEN_HEIGHT").toNumber().value_or(kDesignHeight);
  // Cross-multiplied so that an equal aspect counts as wide without rounding.
  settings.set("CONFIG_SCREEN_AUTOSCALE", w * designH >= designW * h ? "FIXED_HEIGHT" : "FIXED_WIDTH");
  return {w / designW, h / designH};
}

}  // namespace

void loadScreenConfig(Settings& settings) {
  settings.set("DEBUG", 1);
  settings.set("DEBUG_FPS", false);
  settings.set("DEBUG_MEM", false);
  settings.set("FRAMEWORK_LEGACY_API", false);
  settings.set("FRAMEWORK_SHORT_FORMS", true);
  settings.set("ENGINE_USES_FRAMEWORK", true);
  settings.set("CONFIG_SCREEN_ORIENTATION", "landscape");
  settings.set("CONFIG_SCREEN_WIDTH", kDesignWidth);
  settings.set("CONFIG_SCREEN_HEIGHT", kDesignHeight);
  settings.set("CONFIG_SCREEN_AUTOSCALE_CALLBACK",
               Value::operation(
                   AutoscaleCallback([&settings](double w, double h) { return autoscale(settings, w, h); })));
}

}  // namespace preflight
