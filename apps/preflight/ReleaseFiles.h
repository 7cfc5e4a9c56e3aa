#pragma once
// The files of a release folder, as the manifest will name them. Any thread.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "PathFilter.h"
#include "updater/SavePath.h"

namespace preflight {

// A release folder the manifest cannot describe, or one that is unsafe to read.
// The message names the offending entry.
struct ReleaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ReleaseFile {
  std::string path;              // relative, "/"-separated: the manifest's path
  std::filesystem::path source;  // where to read it
};

// Every regular file below root that filter publishes (all, without one),
// sorted by path. Symlinks are followed only to files that stay inside root.
// Throws ReleaseError for a root that is not a directory, a symlink leading out
// of root or to a directory, a special file, and a name holding "@" or a
// carriage return (the manifest's separators); what the filter leaves out is
// not looked at, and goes to skipped (a folder as "name/" when none of it can
// be taken in again).
std::vector<ReleaseFile> listReleaseFiles(const std::filesystem::path& root,
                                          const PathFilter* filter = nullptr,
                                          std::vector<std::string>* skipped = nullptr);

// Files the mirrors serve as zlib streams are the updater's compressed kinds
// (isCompressedKind of updater/SavePath.h), so publisher and updater agree.

// MD5 (lower-case hex) and byte count of content, read in chunks.
struct FileDigest {
  std::string md5;
  std::uint64_t size = 0;
};
FileDigest digestFile(const std::filesystem::path& file);

// Copies src to dst in chunks, deflating into one zlib stream when asked; the
// digest is that of src. Throws ReleaseError when either side fails.
FileDigest copyFile(const std::filesystem::path& src, const std::filesystem::path& dst, bool deflate);

// The manifest text: path "@" md5 "_" size per file, joined by carriage returns.
struct ManifestRecord {
  std::string path;
  FileDigest digest;
};
std::string manifestText(const std::vector<ManifestRecord>& records);

}  // namespace preflight
