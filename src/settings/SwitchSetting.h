#pragma once
// A feature switch read from the settings. Engine thread only.
#include "settings/Settings.h"

namespace preflight {

// On for true, a number other than 0, or a text other than "", "0" and
// "false" (the area list's config element leaves texts); off when absent or
// anything else.
bool switchSetting(const Settings& settings, const char* name);

}  // namespace preflight
