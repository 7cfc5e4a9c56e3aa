#include "SettingsFile.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace preflight {

namespace {

using nlohmann::json;

Value toValue(const json& j, const std::string& where) {
  switch (j.type()) {
    case json::value_t::null:
      return Value();
    case json::value_t::boolean:
      return Value(j.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return Value(j.get<double>());
    case json::value_t::string:
      return Value(j.get<std::string>());
    case json::value_t::array: {
      TextList list;
      for (const auto& item : j) {
        if (!item.is_string()) throw SettingsFileError(where + ": a list may hold texts only");
        list.push_back(item.get<std::string>());
      }
      return Value(std::move(list));
    }
    case json::value_t::object: {
      TextMap map;
      for (const auto& [k, v] : j.items()) {
        if (!v.is_string()) throw SettingsFileError(where + "." + k + ": a map may hold texts only");
        map[k] = v.get<std::string>();
      }
      return Value(std::move(map));
    }
    default:
      throw SettingsFileError(where + ": unsupported value");
  }
}

}  // namespace

SettingOverrides parseSettingsJson(const std::string& text, const std::string& origin) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    throw SettingsFileError(origin + ": not JSON: " + e.what());
  }
  if (!doc.is_object()) throw SettingsFileError(origin + ": expected one JSON object of name -> value");
  SettingOverrides out;
  for (const auto& [name, value] : doc.items()) {
    if (!isOverridable(name))
      throw SettingsFileError(origin + ": " + name + " cannot be set by a settings file");
    out[name] = toValue(value, origin + ": " + name);
  }
  return out;
}

SettingOverrides readSettingsFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SettingsFileError(file.string() + ": cannot be read");
  std::ostringstream ss;
  ss << in.rdbuf();
  return parseSettingsJson(ss.str(), file.string());
}

}  // namespace preflight
