/*
 * Hands one Lua state the settings, helpers, modules and storage in turn, through the host for
 * preloaded modules and through its raw state for the rest.
 */
#include "script/GameInterface.h"

#include "platform/desktop/LuaScriptHost.h"
#include "script/SettingsGlobals.h"
#include "script/StorageBinding.h"
#include "script/StringHelperBindings.h"
#include "script/UtilBindings.h"

namespace preflight {

void installGameInterface(LuaScriptHost& host, Dirs& dirs, KeyValueStore& store, const Settings& s) {
  publishSettings(host.state(), s);
  installStringHelpers(host.state());
  preloadStringUtil(host);
  preloadFileUtil(host, dirs);
  bindStorage(host.state(), store);
}

}  // namespace preflight
