#pragma once
// The module `updateScene` as the script host knows it. Loading it builds the
// screen metrics and the one scene object of that load; asking again while it
// is loaded gives the same object. A self-update forgets the module in the
// script host (ScriptHost::forget), and the next load builds a new display and
// a new scene. Engine thread only.
//
// Typical use by the launch controller:
//   UpdateSceneModule module(engine, settings(), updater);
//   auto us = module.load()->addListener([this] { runRootScene(); });
//   us->onSplashEnd = [...] { ... };
//   enterScene(us);
//   updater.connect({showAlert, [us](auto fn, double s) { us->performWithDelay(fn, s); },
//                    [us] { us->stopPerformWithDelay(); }});
//   updater.update(handler);  // records the version on "success", then calls us->statusHandler()
#include <memory>

#include "scene/UpdateScene.h"

namespace preflight {

class Engine;
class Updater;

class UpdateSceneModule {
 public:
  // Keeps references to all three; they must outlive this object.
  UpdateSceneModule(Engine& engine, Settings& settings, Updater& updater)
      : engine_(engine), settings_(settings), updater_(updater) {}
  // Forgets the module, whose loader refers to this object.
  ~UpdateSceneModule();
  UpdateSceneModule(const UpdateSceneModule&) = delete;
  UpdateSceneModule& operator=(const UpdateSceneModule&) = delete;

  // The scene object, loading the module through the script host first when
  // it is not loaded. Throws ScriptError when the screen configuration fails.
  std::shared_ptr<UpdateScene> load();
  // The object of the current load; null before the first load.
  std::shared_ptr<UpdateScene> scene() const { return scene_; }

 private:
  Engine& engine_;
  Settings& settings_;
  Updater& updater_;
  std::shared_ptr<UpdateScene> scene_;
};

}  // namespace preflight
