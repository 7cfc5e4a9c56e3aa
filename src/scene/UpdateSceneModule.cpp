#include "scene/UpdateSceneModule.h"

#include "engine/Engine.h"

namespace preflight {

UpdateSceneModule::~UpdateSceneModule() { engine_.platform().script.forget(UpdateScene::kName); }

std::shared_ptr<UpdateScene> UpdateSceneModule::load() {
  ScriptHost& script = engine_.platform().script;
  if (!script.isLoaded(UpdateScene::kName) || !scene_) {
    // Registered afresh on every load: a self-update removes the loader too.
    script.forget(UpdateScene::kName);
    script.preload(UpdateScene::kName, [this] {
      scene_ = UpdateScene::create(engine_, settings_, updater_, buildDisplay(engine_, settings_));
    });
    script.require(UpdateScene::kName);
  }
  return scene_;
}

}  // namespace preflight
