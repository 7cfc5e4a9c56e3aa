/*
 * Turns C++ callables into Lua functions and hangs them on tables a script can reach. pushCallable
 * moves a callable into a Lua userdata, and the closure around it enters through runCallable,
 * which converts the arguments, makes the call and converts the results back. The module functions
 * fill a table with such closures and record it in Lua's loaded table. The argument readers serve
 * the callables themselves: they throw, and runCallable turns the throw into a Lua error.
 */
#include "script/ModuleBinding.h"

#include <cstdlib>

#include "platform/desktop/LuaScriptHost.h"

// runCallable may be left by a Lua error (a longjmp): its C++ objects live in an
// inner scope that ends before lua_error is called.

namespace preflight {
namespace {

constexpr const char* kCallableMeta = "preflight.ScriptCallable";

// Runs as __gc. Only the destructor is called, since Lua frees the userdata's memory itself;
// without it the callable's captures would leak.
int destroyCallable(lua_State* L) {
  static_cast<ScriptCallable*>(luaL_checkudata(L, 1, kCallableMeta))->~ScriptCallable();
  return 0;
}

int runCallable(lua_State* L) {
  auto* fn = static_cast<ScriptCallable*>(lua_touserdata(L, lua_upvalueindex(1)));
  // Stays -1 until every result is pushed, so a throw part way, even from pushScriptValue, ends as
  // an error. Lua takes just the top values as results or message, so what lies below needs no
  // clearing.
  int results = -1;
  {
    try {
      ScriptArgs args;
      int n = lua_gettop(L);
      args.reserve(static_cast<std::size_t>(n));
      for (int i = 1; i <= n; ++i) args.push_back(toScriptValue(L, i));
      ScriptCallable run = *fn;  // a callable may rebind its own name
      ScriptArgs out = run(args);
      for (const auto& v : out) pushScriptValue(L, v);
      results = static_cast<int>(out.size());
    } catch (const std::exception& e) {
      lua_pushstring(L, e.what());
    } catch (...) {
      lua_pushliteral(L, "unknown C++ exception in a bound function");
    }
  }
  if (results < 0) return lua_error(L);
  return results;
}

// Leaves the global table `name` on the stack, made when absent. Raw access:
// a game's guard on undefined globals must not see it.
void pushGlobalTable(lua_State* L, const std::string& name) {
  lua_pushglobaltable(L);
  lua_pushlstring(L, name.data(), name.size());
  if (lua_rawget(L, -2) != LUA_TTABLE) {
    // A global of another type is replaced. At the rawset the stack holds globals, table, name,
    // table, so -4 is the globals table.
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

// Expects the module table on top of the stack and leaves it there for the caller to pop.
void registerLoaded(lua_State* L, const std::string& name) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 1);
}

[[noreturn]] void badArgument(std::size_t index, const char* function, const std::string& problem) {
  throw ScriptError("bad argument #" + std::to_string(index) + " to '" + function + "' (" + problem + ")");
}

// Tells an absent argument from an explicit nil, which arg() treats alike: with one argument
// given, index 2 yields "no value".
std::string gotName(const ScriptArgs& args, std::size_t index) {
  return index > args.size() ? "no value" : args[index - 1].typeName();
}

}  // namespace

const ScriptValue& arg(const ScriptArgs& args, std::size_t index) {
  static const ScriptValue nil;
  return index >= 1 && index <= args.size() ? args[index - 1] : nil;
}

void pushCallable(lua_State* L, ScriptCallable fn) {
  if (luaL_newmetatable(L, kCallableMeta)) {
    lua_pushcfunction(L, destroyCallable);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
  new (lua_newuserdatauv(L, sizeof(ScriptCallable), 0)) ScriptCallable(std::move(fn));
  // Set after the constructor has run, so the collector never calls the destructor on raw memory.
  luaL_setmetatable(L, kCallableMeta);
  lua_pushcclosure(L, runCallable, 1);
}

void pushModuleTable(lua_State* L, const std::vector<BoundFunction>& functions) {
  lua_createtable(L, 0, static_cast<int>(functions.size()));
  for (const auto& f : functions) {
    pushCallable(L, f.fn);
    lua_setfield(L, -2, f.name.c_str());
  }
}

void bindModule(lua_State* L, const std::string& name, const std::vector<BoundFunction>& functions) {
  pushGlobalTable(L, name);
  for (const auto& f : functions) {
    pushCallable(L, f.fn);
    lua_setfield(L, -2, f.name.c_str());
  }
  registerLoaded(L, name);
  lua_pop(L, 1);
}

void setModuleField(lua_State* L, const std::string& module, const std::string& field,
                    const ScriptValue& value) {
  pushGlobalTable(L, module);
  pushScriptValue(L, value);
  lua_setfield(L, -2, field.c_str());
  registerLoaded(L, module);
  lua_pop(L, 1);
}

void setModuleFieldReader(lua_State* L, const std::string& module, FieldReader read) {
  pushGlobalTable(L, module);
  lua_createtable(L, 0, 1);
  // __index gets the table and the key.
  pushCallable(L, [read = std::move(read)](const ScriptArgs& a) -> ScriptArgs {
    const ScriptValue& key = arg(a, 2);
    return {key.isText() ? read(key.asText()) : ScriptValue()};
  });
  lua_setfield(L, -2, "__index");
  // Replaces the whole metatable, so other metamethods set on that table go too.
  lua_setmetatable(L, -2);
  registerLoaded(L, module);
  lua_pop(L, 1);
}

void preloadModule(LuaScriptHost& host, const std::string& name, std::vector<BoundFunction> functions) {
  lua_State* L = host.state();
  host.preload(name, [L, name, functions = std::move(functions)] {
    // Each load builds a new table from the kept functions, so a require after a forget gets fresh
    // closures over copies of the same callables.
    pushModuleTable(L, functions);
    registerLoaded(L, name);
    lua_pop(L, 1);
  });
}

std::string textArg(const ScriptArgs& args, std::size_t index, const char* function) {
  const ScriptValue& v = arg(args, index);
  if (v.isText() || v.isNumber()) return v.toText();
  badArgument(index, function, "string expected, got " + gotName(args, index));
}

std::optional<std::string> optionalTextArg(const ScriptArgs& args, std::size_t index, const char* function) {
  if (arg(args, index).isNil()) return std::nullopt;
  return textArg(args, index, function);
}

double numberArg(const ScriptArgs& args, std::size_t index, const char* function) {
  const ScriptValue& v = arg(args, index);
  if (v.isNumber()) return v.asNumber();
  if (v.isText() && !v.asText().empty()) {
    const std::string& s = v.asText();
    char* end = nullptr;
    // Parsing stops at the first character that is no part of a number, then trailing white space
    // is skipped: "12 " gives 12, while "12x" stops at the x and is refused.
    double d = std::strtod(s.c_str(), &end);
    while (end && (*end == ' ' || (*end >= '\t' && *end <= '\r'))) ++end;
    if (end && *end == '\0' && end != s.c_str()) return d;
  }
  badArgument(index, function, "number expected, got " + gotName(args, index));
}

}  // namespace preflight
