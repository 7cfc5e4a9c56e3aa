/*
 * Loads the launcher's modules through the script host and keeps the C++ objects their loaders
 * make. An accessor calls ensure, which runs the loader only when the host does not have the
 * module loaded, so forgetLauncherModules is what makes the next access build anew. The scene
 * module is instead rebuilt when the updater it was made with is no longer the current one.
 */
#include "launch/Launcher.h"

#include "engine/Engine.h"
#include "launch/UpdateApp.h"
#include "scene/UpdateSceneModule.h"
#include "updater/Updater.h"

namespace preflight {

Launcher::Launcher(Platform& platform, Engine& engine, Settings& settings, SettingOverrides overrides,
                   LauncherHooks hooks)
    : platform_(platform),
      engine_(engine),
      settings_(settings),
      overrides_(std::move(overrides)),
      hooks_(std::move(hooks)) {}

Launcher::~Launcher() {
  // Controllers refer to this launcher and the scene module to its updater, so they are released
  // in that order.
  registered_.clear();
  sceneModule_.reset();  // forgets "updateScene" itself
  updater_.reset();
  while (!retired_.empty()) retired_.pop_back();
  // Their loaders refer to this object.
  ScriptHost& script = platform_.script;
  for (const char* name : {kPackageDefineModule, kUpdateAppModule, kUpdaterModule, kGameAppModule}) {
    script.forget(name);
  }
}

// A loaded module returns at once. One that is preloaded but not loaded keeps the loader the host
// already has, and the one passed here is dropped. In neither table, the loader is registered and
// require runs it.
void Launcher::ensure(const std::string& name, ModuleLoader loader) {
  ScriptHost& script = platform_.script;
  if (script.isLoaded(name)) return;
  if (!script.isPreloaded(name)) script.preload(name, std::move(loader));
  script.require(name);
}

void Launcher::retire(std::shared_ptr<void> old) {
  if (old) retired_.push_back(std::move(old));
}

void Launcher::loadPackageDefine() {
  ensure(kPackageDefineModule,
         [this] { preflight::loadPackageDefine(settings_, platform_.clock, overrides_); });
}

std::shared_ptr<UpdateAppModuleValues> Launcher::loadUpdateApp() {
  ensure(kUpdateAppModule, [this] {
    // An earlier controller has its own share of the old values, so replacing them here does not
    // change its word size or counter.
    updateApp_ = std::make_shared<UpdateAppModuleValues>();
    updater();
  });
  // A host that reports the module loaded without having run this loader
  // (loaded before this launcher existed) still gets values to work on.
  if (!updateApp_) updateApp_ = std::make_shared<UpdateAppModuleValues>();
  return updateApp_;
}

Updater& Launcher::updater() {
  ensure(kUpdaterModule, [this] {
    retire(std::move(updater_));
    updater_ = std::make_shared<Updater>(platform_, settings_);
  });
  if (!updater_) updater_ = std::make_shared<Updater>(platform_, settings_);
  return *updater_;
}

std::shared_ptr<UpdateScene> Launcher::updateScene() {
  Updater& current = updater();
  // The scene works with the updater it was made with, so a new updater
  // (after a self-update) needs a new scene module.
  if (!sceneModule_ || sceneModuleUpdater_ != &current) {
    // After a self-update the old updater is already in retired_, so the list reads updater 1,
    // scene module 1, and popping from the back releases the scene module first.
    retire(std::move(sceneModule_));
    sceneModule_ = std::make_shared<UpdateSceneModule>(engine_, settings_, current);
    // Comparing addresses works because a retired updater stays alive, so a new one cannot take
    // its address.
    sceneModuleUpdater_ = &current;
  }
  return sceneModule_->load();
}

void Launcher::loadGameApp() {
  if (hooks_.beforeGame) hooks_.beforeGame(*this);
  ensure(kGameAppModule, [this] {
    for (const char* name : kFrameworkInitModules) platform_.script.require(name);
  });
}

void Launcher::forgetLauncherModules() {
  ScriptHost& script = platform_.script;
  for (const char* name : {kUpdateAppModule, kUpdaterModule, kUpdateSceneModule, kPackageDefineModule}) {
    script.forget(name);
  }
}

void Launcher::registerController(const std::string& name, std::shared_ptr<UpdateApp> controller) {
  UpdateApp* raw = controller.get();
  registered_[name] = std::move(controller);
  if (raw && hooks_.onRegister) hooks_.onRegister(*this, name, *raw);
}

void Launcher::unregister(const std::string& name) { registered_.erase(name); }

std::shared_ptr<UpdateApp> Launcher::registered(const std::string& name) const {
  auto it = registered_.find(name);
  return it == registered_.end() ? nullptr : it->second;
}

}  // namespace preflight
