#pragma once
// A FileFlusher that syncs nothing until it is asked, the latest a real one
// may: a settle syncs the files it waits for at once; a question (synced)
// syncs the files asked for and answers false, so the asker comes back, as it
// would for a real one still busy. Each sync goes through the given Dirs, so
// a test's Dirs sees every sync in its place among the renames. Engine
// thread only.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dirs.h"
#include "platform/FileFlusher.h"

namespace preflight::sim {

class SimFileFlusher : public FileFlusher {
 public:
  explicit SimFileFlusher(Dirs& dirs) : dirs_(dirs) {}

  std::uint64_t flush(const std::string& path, std::uint64_t /*bytes*/) override {
    pending_.emplace_back(++handedIn_, path);
    return handedIn_;
  }
  bool synced(std::uint64_t ticket) override {
    if (!pending_.empty() && pending_.front().first <= ticket) {
      syncThrough(ticket);
      return false;
    }
    return true;
  }
  std::vector<std::string> settle(std::uint64_t through = kEvery) override {
    syncThrough(through);
    std::vector<std::string> failed;
    auto it = failed_.begin();
    for (; it != failed_.end() && it->first <= through; ++it) failed.push_back(it->second);
    failed_.erase(failed_.begin(), it);
    return failed;
  }

  // Files handed in and not yet synced.
  std::vector<std::string> pending() const {
    std::vector<std::string> paths;
    for (const auto& [ticket, path] : pending_) paths.push_back(path);
    return paths;
  }
  // Paths whose sync the system refuses, as a failing disk would.
  std::set<std::string> refused;

 private:
  void syncThrough(std::uint64_t ticket) {
    auto it = pending_.begin();
    for (; it != pending_.end() && it->first <= ticket; ++it) {
      if (dirs_.kind(it->second) == EntryKind::None) continue;
      if (refused.count(it->second) || !dirs_.sync(it->second)) failed_.push_back(*it);
    }
    pending_.erase(pending_.begin(), it);
  }

  Dirs& dirs_;
  std::uint64_t handedIn_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> pending_;
  std::vector<std::pair<std::uint64_t, std::string>> failed_;
};

}  // namespace preflight::sim
