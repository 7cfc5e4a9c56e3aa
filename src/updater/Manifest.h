#pragma once
// Resource manifests: records of path "@" checksum "_" size, separated by a
// single carriage return (line feeds are ordinary bytes), parsed into a map
// from path to value. Paths and values are bytes, never trimmed; the checksum
// is only ever compared as text.
//
// The local manifest "md5.txt" lives in the download root and is written whole
// through the file store's safe write, so a crash leaves the old or the new
// manifest under the name, never a part. Engine thread only.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "updater/ManifestMap.h"
#include "updater/QueueEntry.h"

namespace preflight {

class FileStore;

inline constexpr const char* kLocalManifestName = "md5.txt";

// Adds the text's records to map and returns it. Empty records are skipped; a
// record's path is the text before its first "@" and its value the text up to
// the next "@" (further pieces are ignored). A record without "@" removes the
// path. A later record for the same path wins.
ManifestMap& md52table(ManifestMap& map, std::string_view text);

// The size field of a value (its second "_"-separated piece) read as a
// decimal number of bytes; nullopt when it is missing, not a number, negative
// or not finite.
std::optional<double> manifestSize(std::string_view value);

// The download queue a remote manifest asks for: every entry (path, value)
// whose local value is missing, empty or different, with the sum of their
// sizes (a value without a size adds 0). Queue order follows the remote map's
// iteration order, which nothing relies on.
struct ManifestDiff {
  std::deque<QueueEntry> queue;
  double totalSize = 0;
};
ManifestDiff diffManifests(const ManifestMap& remote, const ManifestMap& local);

// The local manifest: the download root's "md5.txt" when it yields content,
// else the one shipped in the app package (looked up along the search order),
// else an empty map. The two are never merged. Makes sure the download root
// exists first.
ManifestMap readLocalMd5File(FileStore& store, const std::string& downloadPath);

// The manifest text of map: records key "@" value joined by single carriage
// returns (none after the last), leaving out the keys in `without`.
std::string manifestText(const ManifestMap& map, const std::unordered_set<std::string_view>& without = {});

// Replaces the download root's "md5.txt" with map, records joined by single
// carriage returns (none after the last). True when it was written.
bool writeLocalMd5File(FileStore& store, const std::string& downloadPath, const ManifestMap& map);

}  // namespace preflight
