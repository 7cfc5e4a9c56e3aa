#pragma once
// Free space a test sets: unknown until it does, then the same for every path.
// Records the paths asked about.
#include <string>
#include <vector>

#include "platform/DiskSpace.h"

namespace preflight::sim {

class SimDiskSpace : public DiskSpace {
 public:
  std::optional<std::uint64_t> freeBytes(const std::string& path) override {
    asked.push_back(path);
    return free;
  }
  std::optional<std::uint64_t> free;
  std::vector<std::string> asked;
};

}  // namespace preflight::sim
