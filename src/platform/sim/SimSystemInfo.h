#pragma once
// Machine facts as a test sets them.
#include "platform/SystemInfo.h"

namespace preflight::sim {

class SimSystemInfo : public SystemInfo {
 public:
  // Windows by default: alerts go to the device and the SDK bridge is absent.
  explicit SimSystemInfo(TargetPlatform platform = TargetPlatform::Windows, int longBytes = 4)
      : platform_(platform), longBytes_(longBytes) {}
  TargetPlatform targetPlatform() override { return platform_; }
  int nativeLongBytes() override { return longBytes_; }

  void setTargetPlatform(TargetPlatform p) { platform_ = p; }
  void setNativeLongBytes(int bytes) { longBytes_ = bytes; }

 private:
  TargetPlatform platform_;
  int longBytes_;
};

}  // namespace preflight::sim
