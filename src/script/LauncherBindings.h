#pragma once
// What the launch controller leaves for the game's scripts, bound into Lua:
//   update   the controller registered under "update": updateSelf(path),
//            isHostNameReachable(host), exit(), callable as update.f(x) or
//            update:f(x); fields name, packageRoot, inited and us (a table of
//            what the loading scene shows: status, percent once the bar is
//            up, tip), read at each access
//   updater  getBundleID(), getAppVersion(), callSdkMethod(name),
//            sendReport(event, level [, extra]); fields platform and model
// The functions look the controller and the updater up at each call, so after
// a self-update they reach the new ones. Engine thread only.
#include "launch/Launcher.h"

namespace preflight {

class LuaScriptHost;

// Hooks for a Launcher: each registered controller is bound under its name,
// and the settings are published as globals at every hand-over, before the
// framework loads on the first.
// The host and the launcher must outlive every Lua call of these functions.
LauncherHooks launcherBindings(LuaScriptHost& host);

}  // namespace preflight
