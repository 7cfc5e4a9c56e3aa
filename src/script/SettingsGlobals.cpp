#include "script/SettingsGlobals.h"

#include <cmath>

namespace preflight {
namespace {

ScriptValue numberValue(double d) {
  if (std::floor(d) == d && std::fabs(d) < 9.0e15) return ScriptValue(static_cast<std::int64_t>(d));
  return ScriptValue(d);
}

ScriptValue nodeValue(const XmlNode& node) {
  ScriptTable t;
  if (!node.label.empty()) t.fields["label"] = node.label;
  ScriptTable xarg;
  for (const auto& [name, value] : node.xarg) xarg.fields[name] = value;
  t.fields["xarg"] = std::move(xarg);
  if (node.empty) t.fields["empty"] = 1;
  for (const auto& item : node.items) {
    if (const auto* text = std::get_if<std::string>(&item)) {
      t.array.emplace_back(*text);
    } else if (const auto& child = std::get<std::shared_ptr<XmlNode>>(item)) {
      t.array.push_back(nodeValue(*child));
    }
  }
  return ScriptValue(std::move(t));
}

}  // namespace

std::optional<ScriptValue> settingToScript(const Value& value) {
  if (value.isBool()) return ScriptValue(value.asBool());
  if (value.isNumber()) return numberValue(value.asNumber());
  if (value.isText()) return ScriptValue(value.asText());
  if (value.isList()) {
    ScriptTable t;
    for (const auto& item : value.asList()) t.array.emplace_back(item);
    return ScriptValue(std::move(t));
  }
  if (value.isMap()) {
    ScriptTable t;
    for (const auto& [name, item] : value.asMap()) t.fields[name] = item;
    return ScriptValue(std::move(t));
  }
  if (value.isNode()) {
    if (!value.asNode()) return ScriptValue();
    return nodeValue(*value.asNode());
  }
  return std::nullopt;  // an operation, or absent
}

void publishSettings(lua_State* L, const Settings& s) {
  // Raw sets: a game's guard on undefined globals must not see these.
  lua_pushglobaltable(L);
  for (const auto& [name, value] : s.all()) {
    auto v = settingToScript(value);
    if (!v) continue;
    lua_pushlstring(L, name.data(), name.size());
    pushScriptValue(L, *v);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

}  // namespace preflight
