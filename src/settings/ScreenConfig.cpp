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
  auto byDefault = [&settings](const char* name, Value value) {
    if (settings.get(name).isAbsent()) settings.set(name, std::move(value));
  };
  byDefault("DEBUG", 1);
  byDefault("DEBUG_FPS", false);
  byDefault("DEBUG_MEM", false);
  byDefault("FRAMEWORK_LEGACY_API", false);
  byDefault("FRAMEWORK_SHORT_FORMS", true);
  byDefault("ENGINE_USES_FRAMEWORK", true);
  byDefault("CONFIG_SCREEN_ORIENTATION", "landscape");
  byDefault("CONFIG_SCREEN_WIDTH", kDesignWidth);
  byDefault("CONFIG_SCREEN_HEIGHT", kDesignHeight);
  // The rule itself is always this one: a settings file cannot hold an operation.
  settings.set("CONFIG_SCREEN_AUTOSCALE_CALLBACK",
               Value::operation(
                   AutoscaleCallback([&settings](double w, double h) { return autoscale(settings, w, h); })));
}

}  // namespace preflight
