#pragma once
// The launcher's own modules as the script host knows them, and the values
// registered process-wide under a name (the running controller as "update").
//
// The modules are C++ objects, preloaded into the ScriptHost under their names
// with loaders that make the objects afresh:
//   "packageDefine"  the build settings (loadPackageDefine; once-only guard)
//   "UpdateApp"      the module values shared by every controller (word size
//                    32, area-list attempt counter 1); loads "updater" too
//   "updater"        the resource updater
//   "updateScene"    the loading scene (UpdateSceneModule)
//   "GameApp"        loads the framework layer's init modules first
// A self-update forgets the first four in the script host, so the next load
// runs its loader again and makes new objects, exactly as it would for a
// script's module. A loader is registered again whenever its module is asked
// for and is not in the host's tables, since forgetting removes it too; a
// preloaded module comes before the host's archives, so the launcher's own
// modules are always these C++ ones.
//
// Engine thread only. The launcher must outlive every scene and callback it
// hands out: objects of earlier loads are kept until it goes, because the old
// loading scene and old callbacks still refer to them. It forgets its modules
// in the script host when it goes.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "settings/PackageDefine.h"
#include "settings/Settings.h"

namespace preflight {

class Engine;
class Launcher;
class UpdateApp;
class UpdateScene;
class UpdateSceneModule;
class Updater;

inline constexpr const char* kPackageDefineModule = "packageDefine";
inline constexpr const char* kUpdateAppModule = "UpdateApp";
inline constexpr const char* kUpdaterModule = "updater";
inline constexpr const char* kUpdateSceneModule = "updateScene";
inline constexpr const char* kGameAppModule = "GameApp";

// What the UpdateApp module holds for all its controllers; made afresh by
// every load of the module.
struct UpdateAppModuleValues {
  int wordSize = 32;         // 64 after run on a 64-bit iPhone or iPad
  int areaListAttempts = 1;  // counts area-list requests and picks the host
};

// What a program adds around a launch. Both may be left empty.
struct LauncherHooks {
  // Runs whenever a controller is registered under its name: at start-up and
  // after each self-update. The moment to publish it to scripts.
  std::function<void(Launcher& launcher, const std::string& name, UpdateApp& controller)> onRegister;
  // Runs at every hand-over, before the game starts, and on the first before
  // the framework's init modules too (which read the debug and screen
  // settings): the moment to publish the settings to scripts, as they are
  // then (a self-update's launch may have changed them). Given the launcher,
  // so that a launcher with its own settings store publishes that store.
  std::function<void(Launcher& launcher)> beforeGame;
};

class Launcher {
 public:
  // Keeps references to the three; they must outlive the launcher. overrides
  // are the build's own values for loadPackageDefine.
  Launcher(Platform& platform, Engine& engine, Settings& settings, SettingOverrides overrides = {},
           LauncherHooks hooks = {});
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  Platform& platform() { return platform_; }
  Engine& engine() { return engine_; }
  Settings& settings() { return settings_; }
  const LauncherHooks& hooks() const { return hooks_; }

  // --- the modules: each loads its module through the script host when it is
  // not loaded. They throw ScriptError as ScriptHost::require does.
  void loadPackageDefine();
  // The values of the current load of UpdateApp.
  std::shared_ptr<UpdateAppModuleValues> loadUpdateApp();
  Updater& updater();
  std::shared_ptr<UpdateScene> updateScene();
  void loadGameApp();
  // Removes UpdateApp, updater, updateScene and packageDefine from the host's
  // preloaded and loaded tables (a self-update).
  void forgetLauncherModules();

  // --- the process-wide values registered under a name
  // Replaces any value of that name, then runs the onRegister hook.
  void registerController(const std::string& name, std::shared_ptr<UpdateApp> controller);
  void unregister(const std::string& name);
  // Null when nothing is registered under the name.
  std::shared_ptr<UpdateApp> registered(const std::string& name) const;

 private:
  // Requires the module, preloading the loader first when the host has it in
  // neither table.
  void ensure(const std::string& name, ModuleLoader loader);
  void retire(std::shared_ptr<void> old);

  Platform& platform_;
  Engine& engine_;
  Settings& settings_;
  SettingOverrides overrides_;
  LauncherHooks hooks_;

  // Objects of earlier loads, newest last; the destructor lets them go newest
  // first, after the current ones, so a scene goes before its updater.
  std::vector<std::shared_ptr<void>> retired_;
  std::shared_ptr<Updater> updater_;
  std::shared_ptr<UpdateSceneModule> sceneModule_;
  Updater* sceneModuleUpdater_ = nullptr;  // the updater sceneModule_ was made with
  std::shared_ptr<UpdateAppModuleValues> updateApp_;
  std::map<std::string, std::shared_ptr<UpdateApp>> registered_;
};

}  // namespace preflight
