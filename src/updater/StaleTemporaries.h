#pragma once
// Start-up's sweep of the download root for the temporary files that a
// killed process leaves behind: bodies being received ("<name>.part-XXXXXX"),
// checked bodies waiting for their commit ("<name>.part-staged"), cut bodies
// kept to be continued ("<name>.part-resume"), whole-file
// writes ("<name>.part~", "<name>.writing-XXXXXX"). Nothing else is touched:
// only regular files whose names end in exactly one of these forms, found
// without following symbolic links. Runs before anything of this process
// writes below the root, so every match is a leftover.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Dirs.h"
#include "platform/FileSystem.h"

namespace preflight {

// True when a file name is one of our temporaries' names.
bool isStaleTemporaryName(const std::string& name);

struct RootSweep {
  std::size_t temporariesRemoved = 0;
  std::vector<std::string> linksRemoved;  // relative to the root
};

// One walk of the tree below root (a directory path ending in "/"), at any
// depth: removes our temporaries, and every symbolic link, which is none of
// ours (nothing here makes one) — the link, never what it points at, logged.
RootSweep sweepDownloadRoot(Dirs& dirs, const std::string& root);

// Drops the records of root's md5.txt for the given relative paths and
// everything below them, so those paths are fetched again instead of being
// trusted for bytes that are no longer there. True when any record went.
bool forgetRecordsAt(FileSystem& fs, Dirs& dirs, const std::string& root,
                     const std::vector<std::string>& paths);

}  // namespace preflight
