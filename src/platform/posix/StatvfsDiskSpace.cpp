/*
 * Answers how many bytes are free where a path lies, or nullopt when the system call fails.
 */
#include "platform/posix/StatvfsDiskSpace.h"

#include <sys/statvfs.h>

namespace preflight {

std::optional<std::uint64_t> StatvfsDiskSpace::freeBytes(const std::string& path) {
  struct statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
  // Both factors are widened first, so the product is computed in 64 bits.
  return static_cast<std::uint64_t>(s.f_bavail) * static_cast<std::uint64_t>(s.f_frsize);
}

}  // namespace preflight
