#pragma once
// The persistent key-value store for game scripts, as the global module
// `storage` (also require("storage")):
//   storage.get(key [, default]) -> text (default, or "" when absent)
//   storage.set(key, value)         value converted to text as Lua does
//   storage.flush() -> true | false  a durable commit
// A game asks for the second resource package with storage.set("SecondRes", "1").
#include <lua.hpp>

#include "platform/KeyValueStore.h"

namespace preflight {

// store must outlive the Lua state.
void bindStorage(lua_State* L, KeyValueStore& store);

}  // namespace preflight
