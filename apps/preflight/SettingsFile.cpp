/*
 * Reads a JSON settings file into overrides, all or nothing. readSettingsFile loads the text and
 * parseSettingsFile parses it, then takes each entry through three gates: the name must be
 * overridable, the value must convert with toValue, and its kind must suit the setting according
 * to wrongKind. The first entry that fails discards what was gathered, so a caller sees either the
 * full set or an error.
 */
#include "SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

namespace preflight {
namespace {

using nlohmann::json;

// nullopt marks a shape that settings cannot hold: null, or a list or object with even one item
// that is not a text. Whole numbers become doubles like the others, and an empty list or object is
// accepted.
std::optional<Value> toValue(const json& j) {
  if (j.is_string()) return Value(j.get<std::string>());
  if (j.is_boolean()) return Value(j.get<bool>());
  if (j.is_number()) return Value(j.get<double>());
  if (j.is_array()) {
    TextList list;
    for (const json& item : j) {
      if (!item.is_string()) return std::nullopt;
      list.push_back(item.get<std::string>());
    }
    return Value(std::move(list));
  }
  if (j.is_object()) {
    TextMap map;
    for (const auto& [key, item] : j.items()) {
      if (!item.is_string()) return std::nullopt;
      map[key] = item.get<std::string>();
    }
    return Value(std::move(map));
  }
  return std::nullopt;
}

// The settings the launcher reads itself, with the kind of value each takes;
// a value of another kind could only fail later, after requests that sent
// nothing useful.
struct SettingKind {
  const char* name;
  // A pointer to the Value test for this kind, so the table can drive the check without a branch
  // for each setting.
  bool (Value::*is)() const;
  const char* kind;
};
const SettingKind kSettingKinds[] = {
    {"HOSTS", &Value::isList, "a list of at least one text"},
    {"SPLASHIMAGES", &Value::isList, "a list of texts"},
    {"SDKCONFIG", &Value::isMap, "an object of texts"},
    {"AppVersion", &Value::isText, "a text"},
    {"APPResVersion", &Value::isText, "a text"},
    {"BundleID", &Value::isText, "a text"},
    {"LOCALETYPE", &Value::isText, "a text"},
    {"HOST", &Value::isText, "a text"},
    {"AREA_LIST_URL", &Value::isText, "a text"},
    {"REPORTURL", &Value::isText, "a text"},
};

// "" when value is of the kind its setting takes; otherwise what it takes.
std::string wrongKind(const std::string& name, const Value& value) {
  // A name that is not in the table passes with any kind toValue accepts.
  for (const SettingKind& k : kSettingKinds) {
    if (name != k.name) continue;
    // HOSTS has to hold something as well: [] is a list, yet it is refused. asList() is reached
    // only after the kind test has passed.
    bool ok = (value.*k.is)() && !(name == "HOSTS" && value.asList().empty());
    return ok ? "" : k.kind;
  }
  return "";
}

// Starts from a fresh result, so ok stays false and overrides stays empty whatever was read before
// the fault.
SettingsFileResult refused(std::string message) {
  SettingsFileResult r;
  r.error = std::move(message);
  return r;
}

}  // namespace

SettingsFileResult parseSettingsFile(const std::string& text, const std::string& fileName) {
  const std::string where = "settings file " + fileName + ": ";
  // The last setting name read, so that a syntax error can say where it is.
  std::optional<std::string> lastKey;
  // Depth 1 is the outermost object, so keys inside a nested object such as SDKCONFIG do not
  // replace the setting's name. Returning true keeps the parsed item in the document.
  json::parser_callback_t track = [&lastKey](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) lastKey = parsed.get<std::string>();
    return true;
  };
  json doc;
  try {
    doc = json::parse(text, track);
  } catch (const json::exception& e) {
    // When parsing fails before the first key there is no name to give, and the parser's own
    // message stands alone.
    std::string after = lastKey ? "after setting \"" + *lastKey + "\": " : "";
    return refused(where + "not valid JSON: " + after + e.what());
  }
  if (!doc.is_object()) return refused(where + "must hold one JSON object of settings");
  SettingsFileResult r;
  // The parser keeps one value for a repeated key, and items come in key order, so with several
  // faults the one reported is the first by name, not by place in the file.
  for (const auto& [key, item] : doc.items()) {
    if (!isOverridable(key)) return refused(where + "setting \"" + key + "\" cannot be set by a build");
    std::optional<Value> v = toValue(item);
    if (!v) {
      return refused(where + "setting \"" + key +
                     "\" must be a text, number, boolean, list of texts or object of texts");
    }
    if (std::string kind = wrongKind(key, *v); !kind.empty())
      return refused(where + "setting \"" + key + "\" must be " + kind);
    r.overrides[key] = std::move(*v);
  }
  r.ok = true;
  return r;
}

SettingsFileResult readSettingsFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused("settings file " + path + ": cannot be read: " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return refused("settings file " + path + ": cannot be read");
  return parseSettingsFile(text, path);
}

}  // namespace preflight
