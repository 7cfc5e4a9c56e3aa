#pragma once
// The updater's string helpers in Lua's string library, replacing any of the
// same names (updater/StringHelpers.h):
//   string.split(input, separator) -> pieces | false (empty separator)
//   string.trim(text), string.ltrim(text) -> text, replacements
// Arguments are converted to text as Lua converts them (nil gives "nil" in
// split); trim and ltrim refuse nil with Lua's ordinary argument error.
#include <lua.hpp>

namespace preflight {

void installStringHelpers(lua_State* L);

}  // namespace preflight
