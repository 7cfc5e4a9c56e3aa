// The version check: the app version gate, then the resource version tags.
// Tags are compared as whole texts, so a local tag newer than the remote one
// updates too.
#include "launch/VersionCheck.h"

#include <string_view>

#include "launch/UpdateApp.h"
#include "platform/Causes.h"
#include "platform/Log.h"
#include "scene/UpdateScene.h"
#include "updater/StringHelpers.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

// "http://" or "https://" (the scheme in any letter case) and something after it.
bool isWebAddress(const std::string& url) {
  auto startsWithScheme = [&url](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return startsWithScheme("http://") || startsWithScheme("https://");
}

}  // namespace

void VersionCheck::checkUpdate() {
  Settings& s = app_.settings();
  if (!s.truthy("IS_DOWNLOAD_PACKAGE") || !s.truthy("RESOURCE")) return app_.runRootScene();

  const Value& resourceValue = s.get("RESOURCE");
  const XmlNode* resource = resourceValue.isNode() ? resourceValue.asNode().get() : nullptr;
  std::string appVersion = app_.textSetting("AppVersion");
  // Without a resversion attribute the servers name no resource version, so
  // no tag can be formed and nothing is downloaded.
  std::optional<std::string> remoteTag;
  if (auto version = resource ? resource->attr("resversion") : std::nullopt) {
    remoteTag = appVersion + "_" + std::string(*version);
  }

  std::optional<std::string_view> expected = resource ? resource->attr("appversion") : std::nullopt;
  if (expected && *expected == appVersion) return checkResources(remoteTag);
  const Value& force = s.get("FORCEUPGRADE");
  bool forced = force.isText() && force.asText() == "1";
  showUpgradeAlert(forced ? alerts::kForcedUpgrade : alerts::kOptionalUpgrade, std::move(remoteTag));
}

void VersionCheck::showUpgradeAlert(const AlertEntry& alert, std::optional<std::string> remoteTag) {
  std::weak_ptr<UpdateApp> weak = app_.weak_from_this();
  app_.alert(alert, [weak, remoteTag](AlertButton pressed) {
    auto self = weak.lock();
    if (!self) return;
    // Ignore goes on with the resources; Download and Update open the page.
    if (pressed == AlertButton::Ignore) return self->versionCheck_.checkResources(remoteTag);
    self->versionCheck_.openUpgradePage();
  });
}

void VersionCheck::openUpgradePage() {
  // The area list can set UPGRADEURL: only a web page is opened, never a file,
  // a program or another app's address. Anything else goes as a page that
  // could not be opened would: the process still ends.
  std::string url = app_.textSetting("UPGRADEURL");
  if (isWebAddress(url)) {
    app_.ports().device.openURL(url);
  } else {
    std::string why = "upgrade: not opening \"" + url + "\": only http and https addresses are opened";
    log::print(why);
    causes::report(why);
  }
  app_.endByDialog();
}

void VersionCheck::checkResources(const std::optional<std::string>& remoteTag) {
  KeyValueStore& store = app_.ports().store;
  std::string appVersion = app_.textSetting("AppVersion");
  std::string localTag = store.get("resversion", appVersion + "_" + app_.textSetting("APPResVersion"));
  std::string secondRes = store.get("SecondRes", "");

  std::string locale = app_.textSetting("LOCALETYPE");
  if (store.get("LOCALETYPE", locale) != locale) localTag = appVersion + "_0.0.0.0";
  // The app version is the part before the first "_": another one means the
  // app was installed anew over resources of another version.
  if (split(localTag, "_")->front() != appVersion) {
    localTag = appVersion + "_" + app_.textSetting("APPResVersion");
    store.set("resversion", localTag);
  }
  app_.settings().set("APPResVersion", localTag);

  if (!remoteTag) return app_.runRootScene();
  if (*remoteTag != localTag) {
    if (app_.ports().network.connectionStatus() == kWifi) return startUpdate();
    ScriptHost* script = &app_.ports().script;
    std::weak_ptr<UpdateApp> weak = app_.weak_from_this();
    return app_.alert(alerts::kMobileData, [weak, script](AlertButton pressed) {
      if (pressed == AlertButton::Quit) return script->exit(kExitByDialog);
      if (auto self = weak.lock()) {
        self->later([weak] {
          if (auto app = weak.lock()) app->versionCheck_.startUpdate();
        });
      }
    });
  }
  if (secondRes == "1") return app_.launcher_.updater().updateSecond(statusHandler());
  app_.runRootScene();
}

void VersionCheck::startUpdate() { app_.launcher_.updater().update(statusHandler()); }

StatusHandler VersionCheck::statusHandler() {
  // The record comes first, so that the success handler (the hand-over) and
  // the game find the new version stored.
  Updater* updater = &app_.launcher_.updater();
  return [updater, display = app_.us_->statusHandler()](const std::string& event, const StatusValue& value) {
    if (event == "success") updater->updateFinalResInfo();
    display(event, value);
  };
}

}  // namespace preflight
