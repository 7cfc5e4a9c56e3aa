#include "updater/StaleTemporaries.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "platform/Log.h"

namespace preflight {
namespace {

// "<stem><marker>" followed by exactly six letters or digits, with a stem.
bool endsWithUnique(std::string_view name, std::string_view marker) {
  if (name.size() < marker.size() + 7) return false;
  std::string_view tail = name.substr(name.size() - 6);
  for (char c : tail) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return name.substr(name.size() - 6 - marker.size(), marker.size()) == marker;
}

bool endsWithFixed(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

bool isStaleTemporaryName(const std::string& name) {
  return endsWithUnique(name, ".part-") || endsWithUnique(name, ".writing-") ||
         endsWithFixed(name, ".part-staged") || endsWithFixed(name, ".part~");
}

std::size_t removeStaleTemporaries(Dirs& dirs, const std::string& root) {
  std::size_t removed = 0;
  // Depth first without recursion: a deep tree costs a list, not the stack.
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    for (const DirEntry& e : dirs.list(dir)) {
      if (e.name == "." || e.name == "..") continue;
      std::string path = dir + e.name;
      if (e.kind == EntryKind::Directory) {
        pending.push_back(path + "/");
      } else if (e.kind == EntryKind::File && isStaleTemporaryName(e.name)) {
        if (dirs.remove(path)) {
          ++removed;
        } else {
          log::printf("start-up: cannot remove the leftover %s", path.c_str());
        }
      }
    }
  }
  if (removed > 0) log::printf("start-up: removed %zu leftover temporary files", removed);
  return removed;
}

}  // namespace preflight
