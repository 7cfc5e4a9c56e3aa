/*
 * Fixes the platform facts in the constructor and fetches the app facts on demand: each getter
 * goes through callSdkMethod, which picks the bridge call for the platform and turns to the
 * settings when there is none or it fails.
 */
#include "updater/DeviceIdentity.h"

namespace preflight {
namespace {

// An absent setting stays nullopt instead of becoming a text, so the getters remember nothing and
// ask again.
std::optional<std::string> settingText(const Settings& settings, const std::string& name) {
  const Value& v = settings.get(name);
  if (v.isAbsent()) return std::nullopt;
  return v.toText();
}

}  // namespace

DeviceIdentity::DeviceIdentity(Platform& ports, Settings& settings) : platform_(ports), settings_(settings) {
  const TargetPlatform target = platform_.system.targetPlatform();
  // A Linux device reports no platform.
  if (target != TargetPlatform::Linux) platform = systemName(target);
  if (target == TargetPlatform::IPhone || target == TargetPlatform::IPad) model = targetPlatformName(target);
}

std::optional<std::string> DeviceIdentity::callSdkMethod(const std::string& name) {
  // Passed because both native methods take a callback; the answer used here is the call's return
  // value.
  const BridgeCallback ignore = [](const std::string&) {};
  BridgeResult result;
  switch (platform_.system.targetPlatform()) {
    case TargetPlatform::Android:
      result = platform_.bridge.callStaticMethod(
          kAndroidSdkClass, kSdkMethod, {name, std::string(kCallerTag), ignore}, kAndroidSdkSignature);
      break;
    case TargetPlatform::IPhone:
    case TargetPlatform::IPad:
      result = platform_.bridge.callClassMethod(kIosSdkClass, kSdkMethod,
                                                {{"methodname", name}, {"callback", ignore}});
      break;
    default:
      return fallback(name);
  }
  return result.ok ? result.value : fallback(name);
}

std::optional<std::string> DeviceIdentity::getBundleID() {
  // Whatever comes back present is kept, even "" or a setting that stood in for a failed call, so
  // later changes of that setting go unseen here.
  if (!BundleID) BundleID = callSdkMethod("getBundleID");
  return BundleID;
}

std::optional<std::string> DeviceIdentity::getAppVersion() {
  if (!AppVersion) AppVersion = callSdkMethod("getAppVersion");
  return AppVersion;
}

std::optional<std::string> DeviceIdentity::fallback(const std::string& name) const {
  return settingText(settings_, name == "getBundleID" ? "BundleID" : "AppVersion");
}

}  // namespace preflight
