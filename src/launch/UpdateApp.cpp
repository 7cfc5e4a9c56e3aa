/*
 * Runs one launch controller: run() loads the build settings, puts the loading scene up, wires the
 * updater to it and fills in the settings the area-list request needs. From there the scene's
 * callbacks drive it: the end of the splash leads to the area list or to an offline alert, and
 * success leads to the hand-over. A self-update replaces the controller with a fresh one under the
 * same name.
 */
#include "launch/UpdateApp.h"

#include "engine/Engine.h"
#include "launch/Alert.h"
#include "platform/Causes.h"
#include "platform/FrameTime.h"
#include "scene/Display.h"
#include "scene/UpdateScene.h"
#include "settings/PackageDefine.h"
#include "updater/Updater.h"

namespace preflight {

// Registers the controller before returning it, so the onRegister hook sees it before run. Without
// a packageRoot the name serves as both, so "update" gives the root "update".
std::shared_ptr<UpdateApp> UpdateApp::create(Launcher& launcher, std::string name,
                                             std::optional<std::string> packageRoot) {
  std::string root = packageRoot.value_or(name);
  auto controller = std::make_shared<UpdateApp>(Key{}, launcher, name, std::move(root));
  launcher.registerController(name, controller);
  return controller;
}

UpdateApp::UpdateApp(Key, Launcher& launcher, std::string name, std::string packageRoot)
    : launcher_(launcher),
      name_(std::move(name)),
      packageRoot_(std::move(packageRoot)),
      module_(launcher.loadUpdateApp()) {}

UpdateApp::~UpdateApp() = default;

Platform& UpdateApp::ports() { return launcher_.platform(); }
Settings& UpdateApp::settings() { return launcher_.settings(); }

std::string UpdateApp::textSetting(const std::string& name) { return settings().asText(name); }

void UpdateApp::later(void (UpdateApp::*fn)()) {
  // A weak pointer lets a waiting call lapse when the controller is destroyed, instead of keeping
  // it alive.
  std::weak_ptr<UpdateApp> weak = weak_from_this();
  later([weak, fn] {
    if (auto self = weak.lock()) ((*self).*fn)();
  });
}

void UpdateApp::later(Callback fn) {
  // Without a scene there is nothing to time the call, and fn is dropped.
  if (us_) us_->performWithDelay(std::move(fn), kFrameSeconds);
}

void UpdateApp::alert(const AlertEntry& entry, std::function<void(AlertButton)> onPress) {
  showAlert(ports(), std::string(entry.title), std::string(entry.message), AlertButtons(entry.labels()),
            entry.namingPresses(std::move(onPress)));
}

void UpdateApp::endByDialog() { ports().script.exit(kExitByDialog); }

void UpdateApp::run() {
  launcher_.loadPackageDefine();
  if (isWordSize64(ports().system)) module_->wordSize = 64;
  us_.reset();
  std::weak_ptr<UpdateApp> weak = weak_from_this();
  runUpdateScene([weak] {
    if (auto self = weak.lock()) self->runRootScene();
  });
  copyConfiguration();
  connectUpdater();
  // Overrides the 1 that a freshly loaded module starts with.
  module_->areaListAttempts = 0;

  // An SDK that answers without a value leaves the build's value in place:
  // an absent id would put "nil" into every area-list address.
  DeviceIdentity& identity = launcher_.updater().identity();
  if (auto bundle = identity.getBundleID()) settings().set("BundleID", *bundle);
  if (auto version = identity.getAppVersion()) settings().set("AppVersion", *version);
  if (us_) us_->appVersionKnown();
  // Built after BundleID and AppVersion have their final values for this run.
  settings().set("AREA_LIST_URL", areaListUrl(settings(), ports().clock));
  launcher_.updater().sendReport("launch", 1);
}

void UpdateApp::runUpdateScene(Callback onSuccess) {
  us_ = launcher_.updateScene()->addListener(std::move(onSuccess));
  std::weak_ptr<UpdateApp> weak = weak_from_this();
  // Set before the scene is entered, so the splash cannot end without a listener.
  us_->onSplashEnd = [weak] {
    if (auto self = weak.lock()) self->onSplashEnd();
  };
  enterScene(us_);
}

void UpdateApp::onSplashEnd() {
  if (ports().network.internetAvailable()) return later(&UpdateApp::initAreaList);
  // The button captures the host alone, so it still ends the process if the controller is gone.
  ScriptHost* script = &ports().script;
  causes::report("network: the device has no internet connection");
  alert(alerts::kOffline, [script](AlertButton) { script->exit(kExitByDialog); });
}

void UpdateApp::enterScene(std::shared_ptr<Scene> scene) {
  Director& director = launcher_.engine().director();
  if (director.runningScene()) {
    director.replaceScene(std::move(scene));
  } else {
    director.runWithScene(std::move(scene));
  }
}

void UpdateApp::copyConfiguration() {
  FileStore& store = launcher_.updater().fileStore();
  std::string root = textSetting("DOWNLOAD_PATH");
  // A copy already in the download root wins; the packaged one does not overwrite it.
  if (store.exists(root + kConfigFile)) return;
  std::string packaged = ports().fs.fullPathFor(kConfigFile);
  if (packaged.empty() || !store.exists(packaged)) return;
  store.checkDirOK(root);
  if (auto content = store.readFile(packaged)) store.saveFile(*content, kConfigFile);
}

void UpdateApp::connectUpdater() {
  Platform* platform = &ports();
  // Needs the scene made by runUpdateScene: connected earlier, this pointer would be empty and the
  // two scheduling hooks would do nothing.
  std::weak_ptr<UpdateScene> scene = us_;
  UpdaterHooks hooks;
  hooks.showAlert = [platform](const std::string& title, const std::string& message,
                               const std::vector<std::string>& buttons, std::function<void(int)> onPress) {
    showAlert(*platform, title, message, AlertButtons(buttons), std::move(onPress));
  };
  hooks.performWithDelayGlobal = [scene](std::function<void()> fn, double seconds) {
    if (auto s = scene.lock()) s->performWithDelay(std::move(fn), seconds);
  };
  hooks.stopAllActions = [scene] {
    if (auto s = scene.lock()) s->stopPerformWithDelay();
  };
  launcher_.updater().connect(std::move(hooks));
}

void UpdateApp::updateSelf(const std::string& archivePath) {
  // The caller may hold this controller only through the registration that
  // ends below.
  std::shared_ptr<UpdateApp> keep = shared_from_this();
  // Must precede loadUpdateApp: with the modules still loaded, ensure would return at once and the
  // successor would share the old updater and counter.
  launcher_.forgetLauncherModules();
  launcher_.unregister(name_);
  ports().script.loadArchive(archivePath);
  launcher_.loadUpdateApp();
  create(launcher_, name_)->run();
}

bool UpdateApp::isHostNameReachable(const Value& hostName) {
  return hostName.isText() && ports().network.hostReachable(hostName.asText());
}

void UpdateApp::exit() {
  // runLaunch checks hasEnded, so a director ended here is not ended twice.
  launcher_.engine().director().end();
  ports().script.exit(kExitNormal);
}

}  // namespace preflight
