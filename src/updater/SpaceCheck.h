#pragma once
// Whether the files an update is about to fetch fit on the download root's
// file system, checked once before the downloads start (SPACECHECK).
//
// Needed: the sizes of every queued file (each new body lands beside the file
// it replaces, which stays until the commit), plus room for the bodies in
// flight: a file of a compressed kind is received whole before it is inflated
// beside it, so the largest such files, one per slot, count twice.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "settings/Settings.h"
#include "updater/Manifest.h"

namespace preflight {

class SpaceCheck {
 public:
  // The switch SPACECHECK (Value::switchedOn).
  static bool enabled(const Settings& settings);
  static std::uint64_t neededBytes(const std::deque<QueueEntry>& queue, int slots);
  // The alert's message: both amounts, and what to do.
  static std::string message(std::uint64_t needed, std::uint64_t free);
  // An amount as a person reads it: "512 bytes", "3.4 MB", "1.2 GB" (units of 1000).
  static std::string amount(std::uint64_t bytes);
};

}  // namespace preflight
