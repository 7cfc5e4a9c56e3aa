#pragma once
// How downloaded files reach their real names so that no record ever vouches
// for bytes that are not there.
//
// The invariant, at every instant a crash could hit: for every path, the
// record the launcher would read at its next start ("md5.txt" in the download
// root, or the manifest shipped in the app package while the root has none)
// describes the bytes under the path's real name, or the path has no record
// there and so will be fetched.
//
// A body that passed its BodyCheck is *staged*: it stays under its staging
// name beside its target ("<save path>.part-staged", or the temporary name
// the client streamed it to), while its value goes into the in-memory
// manifest only. A commit then takes every staged file (or, given a flusher
// ticket, the ones handed to the flusher up to it; later ones stay staged and
// no write of "md5.txt" lists them), in this order:
//   1. Retract: when a path of the batch has a record on disk, write
//      "md5.txt" without the records of the batch's paths. From here on no
//      record vouches for their old bytes.
//   2. Move in: rename each file of the batch onto its real name, then sync
//      the directories that received one.
//   3. Record: write "md5.txt" from the in-memory manifest, the new records
//      included, or append the batch's records to it (commit() only; moveIn()
//      leaves it to a later commit, as the end of an update leaves it to the
//      version record).
// Every write of "md5.txt" is durable (a whole one: temporary file synced,
// then renamed, the root synced after). With a FileFlusher, staged files are
// synced by it while the downloads go on; step 2 settles it up to the batch
// before the first rename (at once, when the caller waited for synced()), and
// a file it could not sync is dropped like one that cannot be moved in. A
// crash before step 1 leaves the old bytes with their old records; between 1
// and 3 the batch's paths have no record and are fetched again; after 3
// everything moved in is recorded. What a crash leaves under staging names is
// removed at start-up (sweepDownloadRoot).
//
// Step 1 costs one more write of "md5.txt" only for commits that replace
// files the device already had; an update into an empty root never pays it.
// An "md5.txt" that step 1 leaves with no records holds one carriage return,
// so that it still shadows the shipped manifest.
//
// Engine thread only; synchronous.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Dirs.h"
#include "platform/FileFlusher.h"
#include "updater/FileStore.h"
#include "updater/ManifestMap.h"

namespace preflight {

class ResourceCommit {
 public:
  static constexpr const char* kStagingSuffix = ".part-staged";

  // flusher: where staged files were handed to be synced (null when their
  // saves synced them).
  ResourceCommit(FileStore& store, Dirs& dirs, FileFlusher* flusher = nullptr)
      : store_(store), dirs_(dirs), flusher_(flusher) {}

  // Where the body of a file whose full path is fullPath is staged.
  static std::string stagingPathFor(const std::string& fullPath) { return fullPath + kStagingSuffix; }

  // Runs once before the first rename of each update, after its retraction:
  // the version record uses it to stop vouching for the stored version.
  std::function<void()> beforeFirstMoveIn;

  // A checked body now stands at staging (a full path beside the target; ""
  // for stagingPathFor(root + savePath)), handed to the flusher under ticket
  // (0: not handed in). Sets the value under path and savePath in the
  // in-memory manifest.
  void stage(ManifestMap& manifest, const std::string& path, const std::string& savePath,
             const std::string& value, const std::string& staging = {}, std::uint64_t ticket = 0);
  // Steps 1 to 3. True when "md5.txt" now holds the whole manifest's table;
  // false when a write of it failed (staged files then stay staged when step
  // 1 failed, so the next commit tries again).
  //
  // The first commit of an update writes "md5.txt" whole; later ones, unless
  // `whole` asks for the whole file, append records instead: a path alone
  // (removing its entry) for a retraction, "path@value" for a file moved in.
  // A reader that lets a later record replace an earlier one (md52table)
  // then sees the same table as after a whole write, so each commit costs
  // its own files rather than the whole manifest. A torn last record can only
  // remove an entry or garble a value, and either makes the file fetched
  // again; each append begins with a separator, so it never joins a torn one.
  //
  // through: only the staged files handed to the flusher up to this ticket
  // (and those never handed in) are committed; the rest stay staged, and no
  // write of "md5.txt" lists them yet. With their flusher's synced(through)
  // true first, the commit does not wait for it.
  bool commit(ManifestMap& manifest, const std::string& root, bool whole = false,
              std::uint64_t through = FileFlusher::kEvery);
  // "md5.txt" holds appended records since it was last written whole.
  bool appended() const { return appended_; }
  // Steps 1 and 2. False when the retraction could not be written (nothing
  // moved).
  bool moveIn(ManifestMap& manifest, const std::string& root, std::uint64_t through = FileFlusher::kEvery);
  bool pending() const { return !staged_.empty(); }
  std::size_t stagedCount() const { return staged_.size(); }
  // A new update begins: staged files of an update that will not finish are
  // dropped (their names are temporaries, removed at the next start-up too).
  void reset(const std::string& root);

 private:
  struct Staged {
    std::string path;
    std::string savePath;
    std::string staging;       // "" for the shared staging name
    std::uint64_t ticket = 0;  // the flusher's; 0 when not handed in
    bool replaces = false;     // the path may have a record on disk
  };
  // Where a staged file stands, below root.
  static std::string stagingOf(const Staged& s, const std::string& root);
  bool writeManifest(const std::string& root, const std::string& text);
  // Appends records (each led by a separator) to "md5.txt", durably.
  bool appendRecords(const std::string& root, const std::string& records);
  // Step 1: no record on disk speaks for the batch's paths any more.
  bool retract(ManifestMap& manifest, const std::string& root, const std::vector<Staged>& batch);
  // The keys of the files still staged, which no write of "md5.txt" lists.
  std::unordered_set<std::string_view> stagedKeys() const;

  FileStore& store_;
  Dirs& dirs_;
  FileFlusher* flusher_;
  std::vector<Staged> staged_;
  std::string root_;      // the root of the update, set by reset()
  bool movedIn_ = false;  // beforeFirstMoveIn has run for this update
  // Set once this update wrote "md5.txt" whole: from then on the file's table
  // is the manifest's, except for the keys below and the staged ones.
  bool appendable_ = false;
  bool appended_ = false;
  std::vector<std::string> unrecorded_;  // moved in, record not yet on disk
  std::vector<std::string> erased_;      // dropped from the manifest, maybe still on disk
};

}  // namespace preflight
