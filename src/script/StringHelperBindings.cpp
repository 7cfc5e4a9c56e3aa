/*
 * Adds the updater's helpers to the global string table, so where Lua's string library is open
 * they also work as methods, as in s:trim().
 */
#include "script/StringHelperBindings.h"

#include "script/ModuleBinding.h"
#include "updater/StringHelpers.h"

namespace preflight {
namespace {

// Gives two results, so a call placed last in an argument list passes the count on too.
ScriptArgs trimmed(const TrimResult& r) { return {r.text, r.replacements}; }

}  // namespace

void installStringHelpers(lua_State* L) {
  bindModule(
      L, "string",
      {
          {"split",
           [](const ScriptArgs& a) -> ScriptArgs {
             auto pieces = split(arg(a, 1).toText(), arg(a, 2).toText());
             if (!pieces) return {false};
             ScriptTable t;
             t.array.assign(pieces->begin(), pieces->end());
             return {ScriptValue(std::move(t))};
           }},
          {"trim", [](const ScriptArgs& a) -> ScriptArgs { return trimmed(trim(textArg(a, 1, "trim"))); }},
          {"ltrim", [](const ScriptArgs& a) -> ScriptArgs { return trimmed(ltrim(textArg(a, 1, "ltrim"))); }},
      });
}

}  // namespace preflight
