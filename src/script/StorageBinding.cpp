/*
 * Wraps a KeyValueStore as Lua functions that hold it by reference and check their arguments
 * before they touch it.
 */
#include "script/StorageBinding.h"

#include "script/ModuleBinding.h"

namespace preflight {

void bindStorage(lua_State* L, KeyValueStore& store) {
  bindModule(L, "storage",
             {
                 {"get",
                  [&store](const ScriptArgs& a) -> ScriptArgs {
                    // Read before the key, so when both are bad the script is told about argument
                    // #2.
                    std::string fallback = optionalTextArg(a, 2, "get").value_or("");
                    return {store.get(textArg(a, 1, "get"), fallback)};
                  }},
                 {"set",
                  [&store](const ScriptArgs& a) -> ScriptArgs {
                    store.set(textArg(a, 1, "set"), textArg(a, 2, "set"));
                    return {};
                  }},
                 {"flush", [&store](const ScriptArgs&) -> ScriptArgs { return {store.flush()}; }},
             });
}

}  // namespace preflight
