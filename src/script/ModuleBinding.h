#pragma once
// Exposing C++ callables to Lua as functions of a module table.
//
//   bindModule(L, "update", {
//       {"exit", [&](const ScriptArgs&) -> ScriptArgs { host.exit(0); return {}; }},
//       {"isHostNameReachable", [&](const ScriptArgs& a) -> ScriptArgs {
//          return {a.size() > 0 && a[0].isText() && network.isHostReachable(a[0].asText())}; }},
//   });
//
// A callable gets the Lua arguments as values and gives its results back (any
// number; none is Lua's "no result"). An exception it throws becomes a Lua
// error whose message is the exception's text, which a script may catch with
// pcall; an uncaught one reaches the host's require/call as ScriptError.
// Callables run on the engine thread, inside the Lua call.
#include <functional>
#include <string>
#include <vector>

#include "script/ScriptValue.h"

namespace preflight {

class LuaScriptHost;

using ScriptCallable = std::function<ScriptArgs(const ScriptArgs& args)>;

struct BoundFunction {
  std::string name;
  ScriptCallable fn;
};

// Pushes a Lua function that runs fn.
void pushCallable(lua_State* L, ScriptCallable fn);
// Pushes a new table holding the functions.
void pushModuleTable(lua_State* L, const std::vector<BoundFunction>& functions);
// Puts the functions into the global table `name` (made when there is none;
// existing fields of other names stay) and registers that table as the loaded
// module `name`, so both the global and require(name) reach it.
void bindModule(lua_State* L, const std::string& name, const std::vector<BoundFunction>& functions);
// Sets a plain field of the module table `name` (made when there is none).
void setModuleField(lua_State* L, const std::string& module, const std::string& field,
                    const ScriptValue& value);
// Gives the module table `name` (made when there is none) fields that are
// read at each access: read(key) answers every key the table itself lacks,
// through its metatable's __index, and nil means no such field. Replaces an
// earlier reader of that table.
using FieldReader = std::function<ScriptValue(const std::string& key)>;
void setModuleFieldReader(lua_State* L, const std::string& module, FieldReader read);
// Makes the functions the module `name` that require(name) loads (and that
// forget(name) can drop), with no global of its own.
void preloadModule(LuaScriptHost& host, const std::string& name, std::vector<BoundFunction> functions);

// Argument readers for callables. index counts from 1, as Lua's messages do;
// each throws ScriptError in Lua's words, e.g.
// "bad argument #2 to 'split' (string expected, got nil)".
// A text argument accepts a number (Lua's ordinary conversion), a number
// argument a text that reads wholly as a number.
std::string textArg(const ScriptArgs& args, std::size_t index, const char* function);
std::optional<std::string> optionalTextArg(const ScriptArgs& args, std::size_t index, const char* function);
double numberArg(const ScriptArgs& args, std::size_t index, const char* function);
// Absent arguments count as nil.
const ScriptValue& arg(const ScriptArgs& args, std::size_t index);

}  // namespace preflight
