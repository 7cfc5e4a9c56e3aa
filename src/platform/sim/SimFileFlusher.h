#pragma once
// A FileFlusher that syncs nothing until it is settled, the latest a real one
// may, and then syncs each file handed in through the given Dirs, so a test's
// Dirs sees every sync in its place among the renames. Engine thread only.
#include <set>
#include <string>
#include <vector>

#include "platform/Dirs.h"
#include "platform/FileFlusher.h"

namespace preflight::sim {

class SimFileFlusher : public FileFlusher {
 public:
  explicit SimFileFlusher(Dirs& dirs) : dirs_(dirs) {}

  void flush(const std::string& path, std::uint64_t /*bytes*/) override { pending_.push_back(path); }
  std::vector<std::string> settle() override {
    std::vector<std::string> failed;
    for (const std::string& path : pending_) {
      if (dirs_.kind(path) == EntryKind::None) continue;
      if (refused.count(path) || !dirs_.sync(path)) failed.push_back(path);
    }
    pending_.clear();
    return failed;
  }

  // Files handed in and not yet settled.
  const std::vector<std::string>& pending() const { return pending_; }
  // Paths whose sync the system refuses, as a failing disk would.
  std::set<std::string> refused;

 private:
  Dirs& dirs_;
  std::vector<std::string> pending_;
};

}  // namespace preflight::sim
