#include "updater/StaleTemporaries.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "platform/Log.h"
#include "updater/Manifest.h"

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

// Calls fn(path, entry) for every entry below root, depth first without
// recursion (a deep tree costs a list, not the stack), entering only real
// directories: links are listed, never followed.
template <class Fn>
void forEachEntryBelow(Dirs& dirs, const std::string& root, Fn&& fn) {
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    for (const DirEntry& e : dirs.list(dir)) {
      if (e.name == "." || e.name == "..") continue;
      std::string path = dir + e.name;
      if (e.kind == EntryKind::Directory) {
        pending.push_back(path + "/");
      } else {
        fn(path, e);
      }
    }
  }
}

bool below(const std::string& key, const std::vector<std::string>& links) {
  for (const std::string& link : links) {
    if (key.size() >= link.size() && key.compare(0, link.size(), link) == 0 &&
        (key.size() == link.size() || key[link.size()] == '/'))
      return true;
  }
  return false;
}

}  // namespace

bool isStaleTemporaryName(const std::string& name) {
  return endsWithUnique(name, ".part-") || endsWithUnique(name, ".writing-") ||
         endsWithFixed(name, ".part-staged") || endsWithFixed(name, ".part~") ||
         endsWithFixed(name, ".part-resume");
}

RootSweep sweepDownloadRoot(Dirs& dirs, const std::string& root) {
  RootSweep swept;
  forEachEntryBelow(dirs, root, [&](const std::string& path, const DirEntry& e) {
    if (e.kind == EntryKind::Link) {
      if (dirs.remove(path)) {
        log::printf("start-up: removed the symbolic link %s; links below the download root are not followed",
                    path.c_str());
        swept.linksRemoved.push_back(path.substr(root.size()));
      } else {
        log::printf("start-up: cannot remove the symbolic link %s", path.c_str());
      }
    } else if (e.kind == EntryKind::File && isStaleTemporaryName(e.name)) {
      if (dirs.remove(path)) {
        ++swept.temporariesRemoved;
      } else {
        log::printf("start-up: cannot remove the leftover %s", path.c_str());
      }
    }
  });
  if (swept.temporariesRemoved > 0)
    log::printf("start-up: removed %zu leftover temporary files", swept.temporariesRemoved);
  return swept;
}

bool forgetRecordsAt(FileSystem& fs, Dirs& dirs, const std::string& root,
                     const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  std::string name = root + kLocalManifestName;
  ManifestMap records;
  std::vector<std::string> gone;
  if (below(kLocalManifestName, paths)) {
    // The records were the link: without a file of ours the shipped manifest
    // would speak for bytes this root holds, so an empty one stands in.
    gone.push_back(kLocalManifestName);
  } else if (dirs.kind(name) == EntryKind::File) {
    md52table(records, fs.readFile(name).value_or(""));
    for (auto [key, value] : records) {
      if (below(std::string(key), paths)) gone.emplace_back(key);
    }
    for (const std::string& key : gone) records.erase(key);
  }
  if (gone.empty()) return false;
  std::string text = manifestText(records);
  // A single CR, not an empty file, so that it still shadows the shipped one.
  dirs.replaceContent(name, text.empty() ? std::string("\r") : text);
  dirs.sync(root);
  log::printf(
      "start-up: records of md5.txt for %zu paths behind removed links dropped; they are fetched again",
      gone.size());
  return true;
}

}  // namespace preflight
