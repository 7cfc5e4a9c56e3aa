/*
 * Exposes the launcher to Lua through two hooks. Registering a controller binds a module under its
 * name and binds `updater` again; just before the game starts, the settings are published.
 * Controller functions and fields look the controller up by name on each use instead of keeping
 * it, so scripts follow a later registration. The closures refer to the launcher and the host,
 * which must outlive them.
 */
#include "script/LauncherBindings.h"

#include <stdexcept>

#include "launch/UpdateApp.h"
#include "platform/desktop/LuaScriptHost.h"
#include "scene/UpdateScene.h"
#include "script/ModuleBinding.h"
#include "script/SettingsGlobals.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

ScriptValue optionalText(const std::optional<std::string>& t) { return t ? ScriptValue(*t) : ScriptValue(); }

// The extra record of a report: named text or number fields of a table.
ReportFields extraFields(const ScriptValue& v) {
  ReportFields out;
  if (!v.isTable()) return out;
  for (const auto& [name, value] : v.asTable().fields) {
    // Fields of other types, such as booleans or nested tables, are left out without an error.
    if (value.isNumber()) {
      out.emplace_back(name, value.asNumber());
    } else if (value.isText()) {
      out.emplace_back(name, value.asText());
    }
  }
  return out;
}

// The arguments after a leading table: `update:f(x)` passes the controller's
// table first, `update.f(x)` does not, and both mean f(x).
ScriptArgs withoutSelf(const ScriptArgs& a) {
  // Only the first argument is tested. Both (controller, "x") and ("x") come out as ("x"), so
  // callers can read argument 1 either way.
  if (a.empty() || !a.front().isTable()) return a;
  return ScriptArgs(a.begin() + 1, a.end());
}

// The loading scene as a game can read it: what the screen shows now.
ScriptValue sceneView(const UpdateScene& us) {
  // A new table is built for each read: a script that keeps one sees old values, and writing to it
  // does not change the scene.
  LoadingScreenState shown = us.screenState();
  ScriptTable t;
  t.fields["status"] = shown.status;
  // Without a bar the field is absent, so a script can tell "no progress yet" from 0.
  if (shown.hasBar) t.fields["percent"] = shown.percent;
  t.fields["tip"] = shown.tip;
  return t;
}

void bindController(lua_State* L, Launcher& launcher, const std::string& name) {
  // Function calls throw when the name has no controller, while the field reader below answers
  // with an empty value.
  auto controller = [&launcher, name]() {
    auto c = launcher.registered(name);
    if (!c) throw std::runtime_error("no controller is registered as " + name);
    return c;
  };
  bindModule(
      L, name,
      {
          {"updateSelf",
           [controller](const ScriptArgs& a) -> ScriptArgs {
             controller()->updateSelf(textArg(withoutSelf(a), 1, "updateSelf"));
             return {};
           }},
          {"isHostNameReachable",
           [controller](const ScriptArgs& a) -> ScriptArgs {
             ScriptArgs args = withoutSelf(a);
             const ScriptValue& host = arg(args, 1);
             // A host that is not text is passed on as an empty Value, leaving the answer to the
             // controller.
             return {controller()->isHostNameReachable(host.isText() ? Value(host.asText()) : Value())};
           }},
          {"exit",
           [controller](const ScriptArgs&) -> ScriptArgs {
             controller()->exit();
             return {};
           }},
      });
  // Read at each access, so they follow the controller registered now.
  setModuleFieldReader(L, name, [&launcher, name](const std::string& key) -> ScriptValue {
    auto c = launcher.registered(name);
    if (!c) return {};
    if (key == "name") return c->name();
    if (key == "packageRoot") return c->packageRoot();
    if (key == "inited") return c->inited();
    if (key == "us") return c->us() ? sceneView(*c->us()) : ScriptValue();
    return {};
  });
}

// Arguments are read as passed, without withoutSelf, so scripts call these with a dot: in
// `updater:callSdkMethod("x")` argument 1 would be the module table.
void bindUpdater(lua_State* L, Launcher& launcher) {
  bindModule(L, "updater",
             {
                 {"getBundleID",
                  [&launcher](const ScriptArgs&) -> ScriptArgs {
                    return {optionalText(launcher.updater().identity().getBundleID())};
                  }},
                 {"getAppVersion",
                  [&launcher](const ScriptArgs&) -> ScriptArgs {
                    return {optionalText(launcher.updater().identity().getAppVersion())};
                  }},
                 {"callSdkMethod",
                  [&launcher](const ScriptArgs& a) -> ScriptArgs {
                    return {optionalText(
                        launcher.updater().identity().callSdkMethod(textArg(a, 1, "callSdkMethod")))};
                  }},
                 {"sendReport",
                  [&launcher](const ScriptArgs& a) -> ScriptArgs {
                    launcher.updater().reporter().sendReport(
                        textArg(a, 1, "sendReport"), numberArg(a, 2, "sendReport"), extraFields(arg(a, 3)));
                    return {};
                  }},
             });
  // Unlike the controller's fields, these two are copied when bound and change only when the next
  // registration binds them again.
  DeviceIdentity& id = launcher.updater().identity();
  setModuleField(L, "updater", "platform", optionalText(id.platform));
  setModuleField(L, "updater", "model", optionalText(id.model));
}

}  // namespace

LauncherHooks launcherBindings(LuaScriptHost& host) {
  LauncherHooks hooks;
  hooks.onRegister = [&host](Launcher& launcher, const std::string& name, UpdateApp&) {
    bindController(host.state(), launcher, name);
    bindUpdater(host.state(), launcher);
  };
  // Published this late so that the game gets the settings as they stand after the launcher's own
  // work.
  hooks.beforeGame = [&host](Launcher& launcher) { publishSettings(host.state(), launcher.settings()); };
  return hooks;
}

}  // namespace preflight
