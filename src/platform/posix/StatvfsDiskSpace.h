#pragma once
// Free space from statvfs(3): the blocks available to unprivileged programs.
#include "platform/DiskSpace.h"

namespace preflight {

class StatvfsDiskSpace : public DiskSpace {
 public:
  std::optional<std::uint64_t> freeBytes(const std::string& path) override;
};

}  // namespace preflight
