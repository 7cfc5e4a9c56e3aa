#pragma once
// How much room the file system holding a path has left. Engine thread only.
#include <cstdint>
#include <optional>
#include <string>

namespace preflight {

class DiskSpace {
 public:
  virtual ~DiskSpace() = default;
  // The bytes an unprivileged program may still write on the file system that
  // holds path (an existing file or directory); nullopt when the system cannot
  // tell.
  virtual std::optional<std::uint64_t> freeBytes(const std::string& path) = 0;
};

}  // namespace preflight
