#pragma once
// The settings as Lua globals, for game scripts. A copy: call publishSettings
// again after the settings change (the hand-over does, before the framework
// loads, since the framework reads DEBUG and CONFIG_SCREEN_* at that moment).
#include <optional>

#include "script/ScriptValue.h"
#include "settings/Settings.h"

namespace preflight {

// Pushes a setting as a script value: texts, numbers (whole ones as integers)
// and booleans as they are, lists as arrays, maps as tables, document nodes
// as tables {label =, xarg = {...}, empty = 1 (self-closing only), [1..n] =
// items} (the document node itself has no label). A document is walked
// without recursion, so no nesting depth can overflow the stack. Pushes
// nothing and returns false for an operation or an absent value.
bool pushSetting(lua_State* L, const Value& value);

// Sets a global for every setting of s except operations, which stay C++'s.
void publishSettings(lua_State* L, const Settings& s);

}  // namespace preflight
