#pragma once
// The launch controller `UpdateApp`: carries one launch from start to the
// game. run() loads the build settings, enters the loading scene, copies the
// configuration into the download root, wires the updater to the scene and
// the alerts, takes the bundle id and app version from the native SDK and
// reports "launch". From then on the scene drives it: onSplashEnd leads to the
// area-list fetch (initAreaList), which leads to the version check
// (checkUpdate) or the hand-over (runRootScene); the version check leads to
// an update, whose success the scene passes to runRootScene, or straight to
// the hand-over, or to an alert.
//
// Everything runs on the engine thread: the scene's delayed calls (every
// follow-up after the one-frame delay, kFrameSeconds), HTTP events and alert
// callbacks. A controller is registered under its name in the Launcher while
// it exists; callbacks hold it weakly, so one that outlives it does nothing.
// A button that ends the process calls ScriptHost::exit(kExitByDialog).
//
// The stages are classes of their own that the controller owns and lends
// itself to: AreaListFetch (initAreaList), VersionCheck (checkUpdate) and
// HandOver (runRootScene). They need run() first: they schedule their
// follow-ups on the loading scene `us`. The controller writes the version
// record when "success" arrives, before the scene shows it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "launch/AreaListFetch.h"
#include "launch/HandOver.h"
#include "launch/Launcher.h"
#include "launch/VersionCheck.h"
#include "platform/AlertTable.h"
#include "settings/Value.h"

namespace preflight {

class UpdateApp : public std::enable_shared_from_this<UpdateApp> {
  struct Key {};

 public:
  using Callback = std::function<void()>;

  static constexpr const char* kConfigFile = "config/config.txt";

  // `new`: makes the controller and registers it in the launcher under name.
  // packageRoot defaults to the name; neither is read afterwards. The UpdateApp
  // module must be loaded (Launcher::loadUpdateApp): the controller shares the
  // values of that load.
  static std::shared_ptr<UpdateApp> create(Launcher& launcher, std::string name,
                                           std::optional<std::string> packageRoot = std::nullopt);
  UpdateApp(Key, Launcher& launcher, std::string name, std::string packageRoot);
  ~UpdateApp();
  UpdateApp(const UpdateApp&) = delete;
  UpdateApp& operator=(const UpdateApp&) = delete;

  const std::string& name() const { return name_; }
  const std::string& packageRoot() const { return packageRoot_; }
  // The loading scene; null until runUpdateScene.
  const std::shared_ptr<UpdateScene>& us() const { return us_; }
  // True once the first runRootScene has run.
  bool inited() const { return handOver_.inited(); }

  // How the stages went, for the program around the launch.
  const AreaListFetch& areaList() const { return areaList_; }
  const HandOver& handOver() const { return handOver_; }

  // The module values this controller shares (word size, attempt counter).
  UpdateAppModuleValues& moduleValues() { return *module_; }
  int wordSize() const { return module_->wordSize; }

  // The launch, in order: packageDefine, the word size, runUpdateScene, the
  // configuration copy, the updater's hooks, the attempt counter to 0,
  // BundleID and AppVersion from the SDK, AREA_LIST_URL, the "launch" report.
  void run();
  // Loads the scene, gives it the success handler and onSplashEnd (internet:
  // initAreaList one frame later; offline: the "Confirm" alert), enters it.
  void runUpdateScene(Callback onSuccess);
  // Replaces the running scene, or starts the display with this one.
  void enterScene(std::shared_ptr<Scene> scene);
  // The stages (AreaListFetch, VersionCheck, HandOver):
  // one area-list request, or the retry alert once the attempts are used up.
  void initAreaList() { areaList_.initAreaList(); }
  // The app version gate and the resource version check.
  void checkUpdate() { versionCheck_.checkUpdate(); }
  // The hand-over to the game; only the first call on a controller acts.
  void runRootScene() { handOver_.runRootScene(); }
  // Forgets the launcher's modules, loads the archive at this path, and runs
  // a new controller of the same name on freshly loaded modules.
  void updateSelf(const std::string& archivePath);
  // False for anything but a text.
  bool isHostNameReachable(const Value& hostName);
  // Ends the engine's loop and the process (kExitNormal).
  void exit();

 private:
  Platform& ports();
  Settings& settings();
  // The setting as text ("" when absent).
  std::string textSetting(const std::string& name);
  // fn on this controller one frame from now, carried by the loading scene.
  void later(void (UpdateApp::*fn)());
  void later(Callback fn);
  // One alert of the table; onPress gets the named button.
  void alert(const AlertEntry& entry, std::function<void(AlertButton)> onPress);
  void endByDialog();

  void onSplashEnd();
  void copyConfiguration();
  void connectUpdater();

  friend class AreaListFetch;
  friend class VersionCheck;
  friend class HandOver;

  Launcher& launcher_;
  std::string name_;
  std::string packageRoot_;
  std::shared_ptr<UpdateAppModuleValues> module_;
  std::shared_ptr<UpdateScene> us_;
  AreaListFetch areaList_{*this};
  VersionCheck versionCheck_{*this};
  HandOver handOver_{*this};
};

}  // namespace preflight
