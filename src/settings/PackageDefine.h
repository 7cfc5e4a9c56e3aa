#pragma once
// The build settings of one build of the app. Engine thread only.
//
// Loading runs once per process: the setting "packageDefine" guards it, so a
// second load (a self-update of the launcher) leaves every value as it is,
// including the ones the area list overwrote since.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "settings/Settings.h"

namespace preflight {

// Name of the once-only guard.
inline constexpr const char* kPackageDefineGuard = "packageDefine";
// Filled with BundleID, AppVersion and the calendar second.
inline constexpr const char* kAreaListUrlFormat = "/arealist_%s_%s.xml?_t=%s";

// Values a build puts in place of the defaults (from its settings file).
using SettingOverrides = std::map<std::string, Value>;

// False for the names a build cannot set: the guard, and DOWNLOAD_PATH, which
// start-up fixes before the build settings load.
bool isOverridable(const std::string& name);

// Every build setting with its value at load, in the order they are set.
// AREA_LIST_URL is not among them: it is built from the others.
const std::vector<std::pair<std::string, Value>>& packageDefaults();

// Unless the guard is set: sets every default in order, then the overrides
// (names that are not overridable are skipped), then the values derived from
// others where no override names them (HOST, the first of HOSTS; AREA_LIST_URL,
// from the format and clock.wallSeconds()); silences the process-wide log; and
// sets the guard.
void loadPackageDefine(Settings& settings, Clock& clock, const SettingOverrides& overrides = {});

// "/arealist_<BundleID>_<AppVersion>.xml?_t=<seconds>" from the current settings.
std::string areaListUrl(const Settings& settings, Clock& clock);

}  // namespace preflight
