#pragma once
// Facts about the machine, fixed at construction. A desktop build runs as the
// target platform it is told to be, so phone paths can be exercised on a PC.
#include <optional>

#include "platform/SystemInfo.h"

namespace preflight {

class HostSystemInfo : public SystemInfo {
 public:
  // nativeLongBytes is sizeof(long) unless a width is given.
  explicit HostSystemInfo(TargetPlatform platform = TargetPlatform::Linux, std::optional<int> longBytes = {})
      : platform_(platform), longBytes_(longBytes.value_or(static_cast<int>(sizeof(long)))) {}

  TargetPlatform targetPlatform() override { return platform_; }
  int nativeLongBytes() override { return longBytes_; }

 private:
  TargetPlatform platform_;
  int longBytes_;
};

}  // namespace preflight
