#pragma once
// What the engine reports about the machine it runs on, and the names of the
// target platforms, kept here alone.
#include <optional>
#include <string_view>

namespace preflight {

// Numbering as the engine reports it; stored values and logs rely on it.
enum class TargetPlatform { Windows = 0, Linux = 1, Mac = 2, Android = 3, IPhone = 4, IPad = 5 };
inline constexpr TargetPlatform kTargetPlatforms[] = {TargetPlatform::Windows, TargetPlatform::Linux,
                                                      TargetPlatform::Mac,     TargetPlatform::Android,
                                                      TargetPlatform::IPhone,  TargetPlatform::IPad};

// Each platform's own name, as the command line takes it and the device model
// of an iPhone or iPad reads: "windows", "linux", "mac", "android", "iphone", "ipad".
constexpr const char* targetPlatformName(TargetPlatform p) {
  switch (p) {
    case TargetPlatform::Windows:
      return "windows";
    case TargetPlatform::Mac:
      return "mac";
    case TargetPlatform::Android:
      return "android";
    case TargetPlatform::IPhone:
      return "iphone";
    case TargetPlatform::IPad:
      return "ipad";
    case TargetPlatform::Linux:
      break;
  }
  return "linux";
}

// The system's name as the game's framework (device.platform) and the device
// report give it: the platform's own name, but "ios" for iPhone and iPad.
constexpr const char* systemName(TargetPlatform p) {
  return p == TargetPlatform::IPhone || p == TargetPlatform::IPad ? "ios" : targetPlatformName(p);
}

// The platform of that own name; nullopt for any other text.
inline std::optional<TargetPlatform> targetPlatformNamed(std::string_view name) {
  for (TargetPlatform p : kTargetPlatforms)
    if (name == targetPlatformName(p)) return p;
  return std::nullopt;
}

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual TargetPlatform targetPlatform() = 0;
  // Width of the native long integer in bytes: the word-size probe.
  virtual int nativeLongBytes() = 0;
};

// The word-size probe: 64-bit only on iPhone and iPad with an 8-byte long.
inline bool isWordSize64(SystemInfo& info) {
  auto p = info.targetPlatform();
  return (p == TargetPlatform::IPhone || p == TargetPlatform::IPad) && info.nativeLongBytes() >= 8;
}

}  // namespace preflight
