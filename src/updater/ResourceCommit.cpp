#include "updater/ResourceCommit.h"

#include <algorithm>
#include <unordered_set>

#include "platform/Log.h"
#include "updater/Manifest.h"

namespace preflight {
namespace {

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

std::string ResourceCommit::stagingOf(const Staged& s, const std::string& root) {
  return s.staging.empty() ? stagingPathFor(root + s.savePath) : s.staging;
}

void ResourceCommit::stage(ManifestMap& manifest, const std::string& path, const std::string& savePath,
                           const std::string& value, const std::string& staging, std::uint64_t ticket) {
  // A later body for the same save path replaces an earlier one: under the
  // shared staging name it already has; under names of their own the earlier
  // file goes. Either way the earlier path's record would describe bytes that
  // are never moved in, so it goes.
  Staged added{path, savePath, staging, ticket, manifest.contains(path) || manifest.contains(savePath)};
  for (auto it = staged_.begin(); it != staged_.end();) {
    if (it->savePath != savePath) {
      ++it;
      continue;
    }
    if (std::string earlier = stagingOf(*it, root_); earlier != stagingOf(added, root_))
      dirs_.remove(earlier);
    if (it->path != path && it->path != savePath) {
      manifest.erase(it->path);
      erased_.push_back(it->path);
    }
    added.replaces = added.replaces || it->replaces;
    it = staged_.erase(it);
  }
  manifest.set(path, value);
  manifest.set(savePath, value);
  staged_.push_back(added);
}

std::unordered_set<std::string_view> ResourceCommit::stagedKeys() const {
  std::unordered_set<std::string_view> keys;
  for (const Staged& s : staged_) {
    keys.insert(s.path);
    keys.insert(s.savePath);
  }
  return keys;
}

bool ResourceCommit::writeManifest(const std::string& root, const std::string& text) {
  // An empty "md5.txt" reads as none, and the shipped manifest would speak
  // again for paths this root holds other bytes of.
  if (!store_.writeFile(root + kLocalManifestName, text.empty() ? std::string("\r") : text)) return false;
  dirs_.sync(root);
  return true;
}

bool ResourceCommit::appendRecords(const std::string& root, const std::string& records) {
  if (records.empty()) return true;
  if (!store_.writeFile(root + kLocalManifestName, records, "ab")) return false;
  appended_ = true;
  return true;
}

bool ResourceCommit::retract(ManifestMap& manifest, const std::string& root,
                             const std::vector<Staged>& batch) {
  if (appendable_) {
    // A path alone is a record that removes the path's entry.
    std::string records;
    for (const Staged& s : batch) {
      records.append(1, '\r').append(s.path);
      if (s.savePath != s.path) records.append(1, '\r').append(s.savePath);
    }
    for (const std::string& key : erased_) records.append(1, '\r').append(key);
    if (!appendRecords(root, records)) return false;
  } else {
    // Written whole, without any staged path: the batch's and the later ones.
    if (!writeManifest(root, manifestText(manifest, stagedKeys()))) return false;
  }
  erased_.clear();
  return true;
}

bool ResourceCommit::moveIn(ManifestMap& manifest, const std::string& root, std::uint64_t through) {
  std::vector<Staged> batch;
  bool replaces = false;
  for (const Staged& s : staged_) {
    if (s.ticket > through) continue;
    batch.push_back(s);
    replaces = replaces || s.replaces;
  }
  if (batch.empty()) return true;
  if (replaces && !retract(manifest, root, batch)) return false;
  // No name may stand for bytes that are not on disk yet.
  std::vector<std::string> unsynced;
  if (flusher_) unsynced = flusher_->settle(through);
  if (!movedIn_ && beforeFirstMoveIn) beforeFirstMoveIn();
  movedIn_ = true;
  std::vector<std::string> touched;
  for (const Staged& s : batch) {
    std::string target = root + s.savePath;
    std::string staging = stagingOf(s, root);
    if (std::find(unsynced.begin(), unsynced.end(), staging) != unsynced.end()) {
      log::printf("updater: cannot make %s durable; it is fetched again next time", target.c_str());
      dirs_.remove(staging);
      manifest.erase(s.path);
      manifest.erase(s.savePath);
      continue;
    }
    if (!dirs_.rename(staging, target)) {
      // Its old bytes (if any) stay and no record speaks for the path, so the
      // next update fetches it again.
      log::printf("updater: cannot move %s into place", target.c_str());
      dirs_.remove(staging);
      manifest.erase(s.path);
      manifest.erase(s.savePath);
      continue;
    }
    std::string dir = parentOf(target);
    if (std::find(touched.begin(), touched.end(), dir) == touched.end()) touched.push_back(dir);
    unrecorded_.push_back(s.path);
    if (s.savePath != s.path) unrecorded_.push_back(s.savePath);
  }
  for (const std::string& dir : touched) dirs_.sync(dir);
  std::erase_if(staged_, [through](const Staged& s) { return s.ticket <= through; });
  return true;
}

bool ResourceCommit::commit(ManifestMap& manifest, const std::string& root, bool whole,
                            std::uint64_t through) {
  if (!moveIn(manifest, root, through)) return false;
  if (whole || !appendable_) {
    // Files still staged have their new values in the manifest already.
    if (!writeManifest(root, manifestText(manifest, stagedKeys()))) return false;
    appendable_ = true;
    appended_ = false;
  } else {
    std::string records;
    for (const std::string& key : unrecorded_) {
      // Moved in and still in the manifest; a later record of the same key
      // (the file saved again) only repeats the value.
      if (auto value = manifest.get(key)) records.append(1, '\r').append(key).append(1, '@').append(*value);
    }
    for (const std::string& key : erased_) records.append(1, '\r').append(key);
    if (!appendRecords(root, records)) return false;
    erased_.clear();
  }
  unrecorded_.clear();
  return true;
}

void ResourceCommit::reset(const std::string& root) {
  for (const Staged& s : staged_) dirs_.remove(stagingOf(s, root));
  staged_.clear();
  root_ = root;
  movedIn_ = false;
  erased_.clear();
  unrecorded_.clear();
  appendable_ = false;
  appended_ = false;
}

}  // namespace preflight
