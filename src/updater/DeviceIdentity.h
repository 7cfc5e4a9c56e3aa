#pragma once
// The device and app facts the launcher reports and compares: the platform
// name (and model on iPhone and iPad), fixed when the object is made, and the
// app's bundle id and version, asked of the app's native SDK class through
// the native bridge and remembered once present.
//
// Where there is no bridge (Windows, Mac, Linux) or the call fails, the
// settings BundleID and AppVersion stand in, read at the time of the call.
// A bridge failure is never reported. Engine thread only; bridge calls are
// synchronous and their callbacks are never relied on.
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "settings/Settings.h"

namespace preflight {

class DeviceIdentity {
 public:
  // The app's Java class for script-bridge calls, as a JNI class path.
  static constexpr const char* kAndroidSdkClass = "org/preflight/launcher/bridge/AllInOneSdk";
  static constexpr const char* kAndroidSdkSignature =
      "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;";
  static constexpr const char* kIosSdkClass = "AllInOneSDK";
  static constexpr const char* kSdkMethod = "callSdkMethod";
  // Tells the native side who calls it and which side answers.
  static constexpr const char* kCallerTag = "script:launcher->native:sdk";

  // Keeps references to both; they must outlive this object.
  DeviceIdentity(Platform& ports, Settings& settings);

  // "windows", "mac", "android" or "ios"; absent on any other platform.
  std::optional<std::string> platform;
  // "iphone" or "ipad"; absent elsewhere.
  std::optional<std::string> model;
  // The first present answers; absent until then. Distinct from the settings
  // of the same names, which the launch controller fills from them.
  std::optional<std::string> BundleID;
  std::optional<std::string> AppVersion;

  // The native SDK's answer for a method name: the bridge result as it comes
  // (absent when the bridge succeeds without a value, "" kept as ""), or, on a
  // platform without a bridge or when the call fails, the setting BundleID for
  // "getBundleID" and the setting AppVersion for every other name.
  std::optional<std::string> callSdkMethod(const std::string& name);
  // Asked once and then remembered; an absent answer is asked again next time.
  std::optional<std::string> getBundleID();
  std::optional<std::string> getAppVersion();

 private:
  std::optional<std::string> fallback(const std::string& name) const;

  Platform& platform_;
  Settings& settings_;
};

}  // namespace preflight
