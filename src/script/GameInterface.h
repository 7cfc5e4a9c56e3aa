#pragma once
// Everything the launcher leaves for the game's scripts in one call, except
// `update` and `updater`, whose operations the launch controller binds itself
// (bindModule, script/ModuleBinding.h):
//   the settings as globals (a copy of s, SettingsGlobals.h), the string
//   helpers (StringHelperBindings.h), the preloaded modules StringUtil and
//   FileUtil (UtilBindings.h) and the store as `storage` (StorageBinding.h).
// Call it before the framework loads; call publishSettings again whenever the
// settings change afterwards. dirs and store must outlive the host.
#include "platform/Dirs.h"
#include "platform/KeyValueStore.h"
#include "settings/Settings.h"

namespace preflight {

class LuaScriptHost;

void installGameInterface(LuaScriptHost& host, Dirs& dirs, KeyValueStore& store, const Settings& s);

}  // namespace preflight
