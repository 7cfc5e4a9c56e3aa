#pragma once
// The screen configuration: design size, debug switches and the autoscale rule.
// Engine thread only. It has no guard of its own: the module is loaded once.
#include <functional>
#include <utility>

#include "settings/Settings.h"

namespace preflight {

// The operation held in CONFIG_SCREEN_AUTOSCALE_CALLBACK: frame width and height
// in pixels to the two scale factors (width / design width, height / design
// height). On the way it sets CONFIG_SCREEN_AUTOSCALE to "FIXED_HEIGHT" when the
// frame is at least as wide as the design (in aspect) and to "FIXED_WIDTH"
// otherwise. The design size is read at each call; a value that is not a number
// reads as the build's 960 by 540.
using AutoscaleCallback = std::function<std::pair<double, double>(double width, double height)>;

inline constexpr double kDesignWidth = 960;
inline constexpr double kDesignHeight = 540;

// Sets every screen setting that holds no value yet, and always the autoscale
// rule. The build's settings file loads before this, so a value it gives (a
// design size, the debug switches) wins over these defaults. The callback
// reads and writes `settings`, which must outlive it.
void loadScreenConfig(Settings& settings);

}  // namespace preflight
