#include "script/SettingsGlobals.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/ScriptHost.h"

namespace preflight {
namespace {

ScriptValue numberValue(double d) {
  if (std::floor(d) == d && std::fabs(d) < 9.0e15) return ScriptValue(static_cast<std::int64_t>(d));
  return ScriptValue(d);
}

void pushText(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }

// Fills the table on top of the stack with the node's label, attributes and
// flag, makes a table for each child node and hands the children back to be
// filled later, so the walk needs no recursion however deep the document is.
void fillNode(lua_State* L, const XmlNode& node, int pendingIdx, lua_Integer& nextPending,
              std::vector<std::pair<XmlNode, lua_Integer>>& work) {
  if (!node.label().empty()) {
    pushText(L, node.label());
    lua_setfield(L, -2, "label");
  }
  auto attrs = node.attrs();
  lua_createtable(L, 0, static_cast<int>(attrs.size()));
  // In order, so of two with one name the later wins.
  for (const auto& [name, value] : attrs) {
    pushText(L, name);
    pushText(L, value);
    lua_rawset(L, -3);
  }
  lua_setfield(L, -2, "xarg");
  if (node.empty()) {
    lua_pushinteger(L, 1);
    lua_setfield(L, -2, "empty");
  }
  lua_Integer index = 0;
  for (const XmlNode& item : node.items()) {
    if (item.isText()) {
      pushText(L, item.text());
      lua_rawseti(L, -2, ++index);
    } else {
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_rawseti(L, pendingIdx, ++nextPending);  // kept here until it is filled
      lua_rawseti(L, -2, ++index);
      work.emplace_back(item, nextPending);
    }
  }
}

// Pushes the node as a table. The tables still to fill wait in a side table
// instead of on the stack, so the stack stays a few slots deep.
void pushNode(lua_State* L, const XmlNode& root) {
  if (!lua_checkstack(L, 6)) throw ScriptError("the script stack cannot grow");
  lua_newtable(L);  // the tables still to fill, by number
  int pendingIdx = lua_gettop(L);
  lua_newtable(L);  // the root
  lua_Integer nextPending = 0;
  std::vector<std::pair<XmlNode, lua_Integer>> work;
  fillNode(L, root, pendingIdx, nextPending, work);
  while (!work.empty()) {
    auto [node, slot] = work.back();
    work.pop_back();
    lua_rawgeti(L, pendingIdx, slot);
    lua_pushnil(L);
    lua_rawseti(L, pendingIdx, slot);
    fillNode(L, node, pendingIdx, nextPending, work);
    lua_pop(L, 1);
  }
  lua_remove(L, pendingIdx);
}

}  // namespace

bool pushSetting(lua_State* L, const Value& value) {
  if (value.isNode()) {
    if (!value.asNode()) {
      lua_pushnil(L);
    } else {
      pushNode(L, *value.asNode());
    }
    return true;
  }
  std::optional<ScriptValue> v;
  if (value.isBool()) v = ScriptValue(value.asBool());
  if (value.isNumber()) v = numberValue(value.asNumber());
  if (value.isText()) v = ScriptValue(value.asText());
  if (value.isList()) {
    ScriptTable t;
    for (const auto& item : value.asList()) t.array.emplace_back(item);
    v = ScriptValue(std::move(t));
  }
  if (value.isMap()) {
    ScriptTable t;
    for (const auto& [name, item] : value.asMap()) t.fields[name] = item;
    v = ScriptValue(std::move(t));
  }
  if (!v) return false;  // an operation, or absent
  pushScriptValue(L, *v);
  return true;
}

void publishSettings(lua_State* L, const Settings& s) {
  // Raw sets: a game's guard on undefined globals must not see these.
  lua_pushglobaltable(L);
  for (const auto& [name, value] : s.all()) {
    pushText(L, name);
    if (!pushSetting(L, value)) {
      lua_pop(L, 1);
      continue;
    }
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

}  // namespace preflight
