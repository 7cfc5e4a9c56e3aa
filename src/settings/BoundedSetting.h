#pragma once
// A tuning setting read as a number within bounds. Engine thread only.
#include "settings/Settings.h"

namespace preflight {

// The setting as a number (a number, or a text that reads as one, as the
// area list's config element leaves it) clamped to [low, high]; `fallback`
// when it is absent or not a number. A setting that is not a number or out of
// range is logged with the value used instead.
double boundedSetting(const Settings& settings, const char* name, double fallback, double low, double high);

}  // namespace preflight
