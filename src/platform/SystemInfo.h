#pragma once
// What the engine reports about the machine it runs on.

namespace preflight {

// Numbering as the engine reports it; stored values and logs rely on it.
enum class TargetPlatform { Windows = 0, Linux = 1, Mac = 2, Android = 3, IPhone = 4, IPad = 5 };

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
