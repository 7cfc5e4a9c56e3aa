#pragma once
// Start-up's sweep of the download root for the temporary files that a
// killed process leaves behind: bodies being received ("<name>.part-XXXXXX"),
// checked bodies waiting for their commit ("<name>.part-staged"), whole-file
// writes ("<name>.part~", "<name>.writing-XXXXXX"). Nothing else is touched:
// only regular files whose names end in exactly one of these forms, found
// without following symbolic links. Runs before anything of this process
// writes below the root, so every match is a leftover.
#include <cstddef>
#include <string>

#include "platform/Dirs.h"

namespace preflight {

// True when a file name is one of our temporaries' names.
bool isStaleTemporaryName(const std::string& name);

// Removes our temporaries below root (a directory path ending in "/"), at any
// depth. Returns how many were removed.
std::size_t removeStaleTemporaries(Dirs& dirs, const std::string& root);

}  // namespace preflight
