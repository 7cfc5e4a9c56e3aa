#pragma once
// What the launch controller leaves for the game's scripts, bound into Lua:
//   update   the controller registered under "update": updateSelf(path),
//            isHostNameReachable(host), exit()
//   updater  getBundleID(), getAppVersion(), callSdkMethod(name),
//            sendReport(event, level [, extra]); fields platform and model
// The functions look the controller and the updater up at each call, so after
// a self-update they reach the new ones. Engine thread only.
#include "launch/Launcher.h"

namespace preflight {

class LuaScriptHost;

// Hooks for a Launcher: each registered controller is bound under its name,
// and the settings are published as globals before the framework loads.
// The host and the launcher must outlive every Lua call of these functions.
LauncherHooks launcherBindings(LuaScriptHost& host);

}  // namespace preflight
