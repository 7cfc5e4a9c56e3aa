/*
 * Copies values between the Lua stack and C++. readValue and readTable call each other to take a
 * table apart, and pushScriptValue recurses to build a new one, so neither side sees later changes
 * to the other's table. Functions are not copied but held by a number in Lua's registry, which
 * copies of a ScriptFunction share. Calling one joins both directions: arguments are pushed, the
 * host runs the call, results are read back.
 */
#include "script/ScriptValue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/desktop/LuaScriptHost.h"

namespace preflight {
namespace {

constexpr int kMaxTableDepth = 100;

void needStack(lua_State* L, int n) {
  if (!lua_checkstack(L, n)) throw ScriptError("the script stack cannot grow");
}

ScriptValue readValue(lua_State* L, int idx, int depth);

ScriptValue readTable(lua_State* L, int idx, int depth) {
  if (depth > kMaxTableDepth) throw ScriptError("table nested too deeply (or cyclic)");
  needStack(L, 4);
  // A negative index would point elsewhere after the pushes below.
  idx = lua_absindex(L, idx);
  ScriptTable table;
  std::map<lua_Integer, ScriptValue> numbered;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    int keyType = lua_type(L, -2);
    // The type is checked before lua_tolstring, which would turn a number key into text in place
    // and confuse lua_next. Keys that are neither text nor integer are dropped.
    if (keyType == LUA_TSTRING) {
      size_t len = 0;
      const char* key = lua_tolstring(L, -2, &len);
      table.fields.emplace(std::string(key, len), readValue(L, -1, depth + 1));
    } else if (keyType == LUA_TNUMBER && lua_isinteger(L, -2)) {
      numbered.emplace(lua_tointeger(L, -2), readValue(L, -1, depth + 1));
    }
    lua_pop(L, 1);
  }
  // The map is sorted, so the run 1, 2, ... becomes the array and the rest become named fields:
  // keys 1, 2, 4 give two items and the field "4". emplace keeps a text key "4" that is already
  // there.
  lua_Integer next = 1;
  for (auto& [key, value] : numbered) {
    if (key == next) {
      table.array.push_back(std::move(value));
      ++next;
    } else {
      table.fields.emplace(std::to_string(key), std::move(value));
    }
  }
  return ScriptValue(std::move(table));
}

ScriptValue readValue(lua_State* L, int idx, int depth) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
      return ScriptValue(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return ScriptValue(static_cast<std::int64_t>(lua_tointeger(L, idx)));
      return ScriptValue(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return ScriptValue(std::string(s, len));
    }
    case LUA_TTABLE:
      return readTable(L, idx, depth);
    case LUA_TFUNCTION:
      return ScriptValue(ScriptFunction::fromStack(L, idx));
    default:
      return ScriptValue();
  }
}

}  // namespace

// One registry slot, freed when the last ScriptFunction sharing it goes. The host pointer may be
// used only while alive has not expired.
struct ScriptFunction::Ref {
  Ref(std::weak_ptr<void> a, LuaScriptHost* h, int r) : alive(std::move(a)), host(h), ref(r) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  std::weak_ptr<void> alive;
  LuaScriptHost* host;
  int ref;
  ~Ref() {
    if (!alive.expired()) luaL_unref(host->state(), LUA_REGISTRYINDEX, ref);
  }
};

// luaL_ref pops the value, hence the copy pushed first. Each call takes a new slot, so two reads
// of one Lua function compare unequal, while copies of a ScriptFunction compare equal.
ScriptFunction ScriptFunction::fromStack(lua_State* L, int idx) {
  LuaScriptHost& host = LuaScriptHost::of(L);
  lua_pushvalue(L, idx);
  ScriptFunction f;
  f.ref_ = std::make_shared<const Ref>(host.lifetime(), &host, luaL_ref(L, LUA_REGISTRYINDEX));
  return f;
}

void ScriptFunction::push(lua_State* L) const {
  if (!ref_ || ref_->alive.expired() || &LuaScriptHost::of(L) != ref_->host) {
    throw ScriptError("a script function belongs to another script host");
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
}

ScriptArgs ScriptFunction::operator()() const { return (*this)(ScriptArgs{}); }

ScriptArgs ScriptFunction::operator()(const ScriptArgs& args) const {
  if (!ref_ || ref_->alive.expired()) throw ScriptError("the script host of this function is gone");
  LuaScriptHost& host = *ref_->host;
  lua_State* L = host.state();
  int top = lua_gettop(L);
  // Puts the stack back on every way out, also when a push or the call throws.
  struct Restore {
    lua_State* L;
    int top;
    ~Restore() { lua_settop(L, top); }
  } restore{L, top};
  needStack(L, static_cast<int>(args.size()) + 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  for (const auto& a : args) pushScriptValue(L, a);
  host.protectedCall(static_cast<int>(args.size()), LUA_MULTRET);
  ScriptArgs results;
  for (int i = top + 1; i <= lua_gettop(L); ++i) results.push_back(toScriptValue(L, i));
  return results;
}

const char* ScriptValue::typeName() const {
  // The numbers follow the order of the alternatives in Storage; pushScriptValue relies on the
  // same order.
  switch (v.index()) {
    case 0:
      return "nil";
    case 1:
      return "boolean";
    case 2:
    case 3:
      return "number";
    case 4:
      return "string";
    case 5:
      return "table";
    default:
      return "function";
  }
}

std::string ScriptValue::toText() const {
  if (isText()) return asText();
  if (isInteger()) return std::to_string(std::get<std::int64_t>(v));
  if (isBool()) return asBool() ? "true" : "false";
  if (auto* d = std::get_if<double>(&v)) {
    char buf[64];
    // 12.0 prints as "12" and gets ".0" below; 1e+20 has its e, and inf and nan their n, so these
    // stay as printed.
    std::snprintf(buf, sizeof buf, "%.14g", *d);
    // Lua marks a float that prints like an integer with ".0".
    if (std::strpbrk(buf, ".eEinn") == nullptr) std::strcat(buf, ".0");
    return buf;
  }
  return typeName();
}

void pushScriptValue(lua_State* L, const ScriptValue& value) {
  // Room for a table, a key and a value; each nested call asks for its own.
  needStack(L, 3);
  switch (value.v.index()) {
    case 0:
      lua_pushnil(L);
      break;
    case 1:
      lua_pushboolean(L, value.asBool());
      break;
    case 2:
      lua_pushinteger(L, static_cast<lua_Integer>(std::get<std::int64_t>(value.v)));
      break;
    case 3:
      lua_pushnumber(L, std::get<double>(value.v));
      break;
    case 4:
      lua_pushlstring(L, value.asText().data(), value.asText().size());
      break;
    case 5: {
      const ScriptTable& t = value.asTable();
      lua_createtable(L, static_cast<int>(t.array.size()), static_cast<int>(t.fields.size()));
      for (std::size_t i = 0; i < t.array.size(); ++i) {
        // The position still counts, so items 1, nil, 3 land at 1 and 3.
        if (t.array[i].isNil()) continue;
        pushScriptValue(L, t.array[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
      }
      for (const auto& [name, item] : t.fields) {
        lua_pushlstring(L, name.data(), name.size());
        pushScriptValue(L, item);
        lua_rawset(L, -3);
      }
      break;
    }
    default:
      value.asFunction().push(L);
      break;
  }
}

ScriptValue toScriptValue(lua_State* L, int idx) { return readValue(L, idx, 0); }

}  // namespace preflight
