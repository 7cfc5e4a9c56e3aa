// The version check: the app version gate, then the resource version tags.
// Tags are compared as whole texts, so a local tag newer than the remote one
// updates too.
#include "launch/UpdateApp.h"
#include "scene/UpdateScene.h"
#include "updater/StringHelpers.h"
#include "updater/Updater.h"

namespace preflight {

void UpdateApp::checkUpdate() {
  Settings& s = settings();
  if (!s.truthy("IS_DOWNLOAD_PACKAGE") || !s.truthy("RESOURCE")) return runRootScene();

  const Value& resourceValue = s.get("RESOURCE");
  const XmlNode* resource = resourceValue.isNode() ? resourceValue.asNode().get() : nullptr;
  std::string appVersion = textSetting("AppVersion");
  // Without a resversion attribute the servers name no resource version, so
  // no tag can be formed and nothing is downloaded.
  std::optional<std::string> remoteTag;
  if (const std::string* version = resource ? resource->attr("resversion") : nullptr) {
    remoteTag = appVersion + "_" + *version;
  }

  const std::string* expected = resource ? resource->attr("appversion") : nullptr;
  if (expected && *expected == appVersion) return checkResources(remoteTag);
  const Value& force = s.get("FORCEUPGRADE");
  showUpgradeAlert(force.isText() && force.asText() == "1", std::move(remoteTag));
}

void UpdateApp::showUpgradeAlert(bool forced, std::optional<std::string> remoteTag) {
  std::weak_ptr<UpdateApp> weak = weak_from_this();
  if (forced) {
    return alert(kUpgradeTitle, kUpgradeMessage, {"Download"}, [weak](int) {
      if (auto self = weak.lock()) self->openUpgradePage();
    });
  }
  alert(kUpgradeTitle, kUpgradeMessage, {"Update", "Ignore"}, [weak, remoteTag](int button) {
    auto self = weak.lock();
    if (!self) return;
    if (button == 2) return self->checkResources(remoteTag);
    self->openUpgradePage();
  });
}

void UpdateApp::openUpgradePage() {
  ports().device.openURL(textSetting("UPGRADEURL"));
  endByDialog();
}

void UpdateApp::checkResources(const std::optional<std::string>& remoteTag) {
  KeyValueStore& store = ports().store;
  std::string appVersion = textSetting("AppVersion");
  std::string localTag = store.get("resversion", appVersion + "_" + textSetting("APPResVersion"));
  std::string secondRes = store.get("SecondRes", "");

  std::string locale = textSetting("LOCALETYPE");
  if (store.get("LOCALETYPE", locale) != locale) localTag = appVersion + "_0.0.0.0";
  // The app version is the part before the first "_": another one means the
  // app was installed anew over resources of another version.
  if (split(localTag, "_")->front() != appVersion) {
    localTag = appVersion + "_" + textSetting("APPResVersion");
    store.set("resversion", localTag);
  }
  settings().set("APPResVersion", localTag);

  if (!remoteTag) return runRootScene();
  if (*remoteTag != localTag) {
    if (ports().network.connectionStatus() == kWifi) return startUpdate();
    ScriptHost* script = &ports().script;
    std::weak_ptr<UpdateApp> weak = weak_from_this();
    return alert(kMobileDataTitle, kMobileDataMessage, {"Update", "Quit"}, [weak, script](int button) {
      if (button == 2) return script->exit(kExitByDialog);
      if (auto self = weak.lock()) self->later(&UpdateApp::startUpdate);
    });
  }
  if (secondRes == "1") return launcher_.updater().updateSecond(statusHandler());
  runRootScene();
}

void UpdateApp::startUpdate() { launcher_.updater().update(statusHandler()); }

StatusHandler UpdateApp::statusHandler() {
  // The record comes first, so that the success handler (the hand-over) and
  // the game find the new version stored.
  Updater* updater = &launcher_.updater();
  return [updater, display = us->statusHandler()](const std::string& event, const StatusValue& value) {
    if (event == "success") updater->updateFinalResInfo();
    display(event, value);
  };
}

}  // namespace preflight
