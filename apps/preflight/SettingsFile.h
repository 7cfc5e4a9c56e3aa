#pragma once
// The settings file of `preflight run`: one JSON object, name -> value, whose
// values take the place of the build's defaults. Any thread.
//
//   text -> text, number -> number, true/false -> boolean,
//   array of texts -> list of texts, object of texts -> map of texts,
//   null -> absent.
// Anything else (nested arrays, mixed lists, a top level that is no object) is
// refused with a message naming the file and the setting.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "settings/PackageDefine.h"

namespace preflight {

struct SettingsFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

SettingOverrides parseSettingsJson(const std::string& json, const std::string& origin);
SettingOverrides readSettingsFile(const std::filesystem::path& file);

}  // namespace preflight
