#pragma once
// A build's settings file: one JSON object of setting name -> value, read at
// start and handed to the build settings as overrides. Values may be texts,
// numbers, booleans, lists of texts or objects of texts; anything else refuses
// the whole file. Never throws.
#include <string>

#include "settings/PackageDefine.h"

namespace preflight {

struct SettingsFileResult {
  bool ok = false;
  SettingOverrides overrides;  // empty unless ok
  std::string error;           // names the file, and the key when one is at fault
};

SettingsFileResult readSettingsFile(const std::string& path);
// The same for text already read; `fileName` is only used in messages.
SettingsFileResult parseSettingsFile(const std::string& text, const std::string& fileName);

}  // namespace preflight
