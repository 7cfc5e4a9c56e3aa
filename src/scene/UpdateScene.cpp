/*
 * Builds the loading scene, turns its node events into the start of the splash, video and progress
 * displays, and supplies the delayed calls they share. Callbacks handed outside the scene hold it
 * weakly and do nothing once it is gone. Delayed calls are actions on the scene node, so dropping
 * the pending ones also drops a success call still waiting there.
 */
#include "scene/UpdateScene.h"

#include <string>

#include "engine/Engine.h"
#include "platform/Log.h"
#include "updater/Updater.h"

namespace preflight {

std::shared_ptr<UpdateScene> UpdateScene::create(Engine& engine, Settings& settings, Updater& updater,
                                                 Display display) {
  auto scene = std::make_shared<UpdateScene>(engine, settings, updater, std::move(display));
  // The node owns its handler, so the raw pointer lives exactly as long.
  UpdateScene* raw = scene.get();
  scene->setNodeEventHandler([raw](const std::string& event) { raw->_sceneHandler(event); });
  return scene;
}

UpdateScene::UpdateScene(Engine& engine, Settings& settings, Updater& updater, Display display)
    : engine_(engine),
      settings_(settings),
      updater_(updater),
      reporter_(updater.reporter()),
      display_(std::move(display)) {
  setName(kName);
}

// Needs a shared_ptr that already owns the scene, so neither this nor bound() can be used from the
// constructor.
std::shared_ptr<UpdateScene> UpdateScene::self() {
  return std::static_pointer_cast<UpdateScene>(shared_from_this());
}

UpdateScene::Callback UpdateScene::bound(void (UpdateScene::*fn)()) {
  // A strong pointer here would let an action stored on the scene keep its own scene alive.
  std::weak_ptr<UpdateScene> weak = self();
  return [weak, fn] {
    if (auto scene = weak.lock()) ((*scene).*fn)();
  };
}

UpdateScene::Callback UpdateScene::bound(std::function<void(UpdateScene&)> fn) {
  std::weak_ptr<UpdateScene> weak = self();
  return [weak, fn = std::move(fn)] {
    if (auto scene = weak.lock()) fn(*scene);
  };
}

std::shared_ptr<UpdateScene> UpdateScene::addListener(Callback handler) {
  succHandler_ = std::move(handler);
  return self();
}

StatusHandler UpdateScene::statusHandler() {
  std::weak_ptr<UpdateScene> weak = self();
  return [weak](const std::string& event, const StatusValue& value) {
    if (auto scene = weak.lock()) scene->_updateHandler(event, value);
  };
}

void UpdateScene::succeedLater() {
  performWithDelay(
      [this] {
        // Taken before the call, so that the handler runs at most once even
        // when it re-enters the scene.
        Callback handler = std::move(succHandler_);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly.
        succHandler_ = nullptr;
        if (handler) handler();
      },
      kFrameSeconds);
}

LoadingScreenState UpdateScene::screenState() const {
  LoadingScreenState state;
  if (label_) state.status = label_->string();
  if (const std::shared_ptr<FillBar>& bar = barbg()) {
    state.hasBar = true;
    state.percent = bar->percent();
  }
  state.tip = progress_.tip();
  return state;
}

void UpdateScene::performWithDelay(Callback fn, double seconds) {
  runAction(actions::sequence({actions::delay(seconds), actions::call(std::move(fn))}));
}

void UpdateScene::stopPerformWithDelay() { stopAllActions(); }

void UpdateScene::_sceneHandler(const std::string& event) {
  log::print(std::string(kName) + " " + event);
  if (event == "enter") {
    onEnter();
  } else if (event == "exit") {
    if (settings_.truthy("DEBUG_MEM")) memoryReport();
  } else if (event == "cleanup") {
    onCleanup();
  }
}

// The order matters. With no splash images and onSplashEnd set, showSplash ends the sequence at
// once: it schedules the video and removes the scene's listeners. The touch listener must
// therefore be registered and the video backend prepared before it, or the listener would stay
// behind and the preparation would come too late.
void UpdateScene::onEnter() {
  log::print(std::string(kName) + " onEnter");
  setEventListener();
  _addUI();
  video_.prepareVideo();
  showSplash();
}

void UpdateScene::onCleanup() { clearNodeEventHandler(); }

void UpdateScene::memoryReport() {
  const std::string separator(40, '-');
  log::print(separator);
  log::printf("MEMORY USED BY SCRIPT HOST: %.2f KB", engine_.platform().script.memoryKB());
  log::print(engine_.textures().cachedTextureInfo());
  log::print(separator);
}

}  // namespace preflight
