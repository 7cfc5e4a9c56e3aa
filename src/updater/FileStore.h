#pragma once
// The updater's file store: whole-file writes, reads, existence tests and
// directories, on full paths or on paths relative to the download root.
// Synchronous, engine thread only. Keeps no state: DOWNLOAD_PATH is read from
// the settings at each call.
//
// Results are plain true/false (mkdir adds the system's message); nothing here
// throws for a missing file or directory.
#include <optional>
#include <string>

#include "platform/Dirs.h"
#include "platform/FileSystem.h"
#include "platform/ScriptHost.h"
#include "settings/Settings.h"

namespace preflight {

class FileStore {
 public:
  FileStore(FileSystem& fs, Dirs& dirs, ScriptHost& script, Settings& settings)
      : fs_(fs), dirs_(dirs), script_(script), settings_(settings) {}

  // Writes content to a full path. A mode that starts with "w" (the default
  // "wb" among them) writes a temporary file beside the target and renames it
  // into place, so the target holds either its old or its new content, never a
  // part. Other modes ("ab", ...) write in place. True when the content is on
  // disk under the path; false when it could not be opened, written or renamed.
  // A successful write ends with a full collection of script memory.
  bool writeFile(const std::string& path, const std::string& content, const std::string& mode = "wb");
  // Full path, or a name looked up along the search order.
  std::optional<std::string> readFile(const std::string& path) { return fs_.readFile(path); }
  bool exists(const std::string& path) { return fs_.exists(path); }
  // One level; ok when the path exists already or was made.
  MkdirResult mkdir(const std::string& path);
  // Deletes regular files and then directories bottom up below a full
  // directory path (a missing trailing "/" is supplied). Links, pipes, sockets and devices are left alone,
  // and so is every directory above them. Always true.
  bool rmdir(const std::string& path);
  // True when a directory stands at the full path or one level was made there.
  // Below the download root a symbolic link does not count as one: it is
  // replaced by a directory. Leaves the working directory as it was.
  bool checkDirOK(const std::string& path);
  // Makes every parent directory of a path relative to the download root. Gaps
  // are ignored (the write that follows fails). False only for a path that is
  // refused: no download root set, or a ".." piece that would leave it.
  bool checkPath(const std::string& relativePath);
  // Writes content to the download root + relative path, making its parents
  // first when the file is not there yet. Refused paths as for checkPath.
  bool saveFile(const std::string& content, const std::string& relativePath);

 private:
  // The download root, or "" when it is unset or the relative path would leave it.
  std::string rootFor(const std::string& relativePath) const;
  void makeParents(const std::string& root, const std::string& relativePath);
  // A symbolic link (or other non-folder, non-file) stands at a path below the root.
  bool linkBelowRoot(const std::string& path) const;

  FileSystem& fs_;
  Dirs& dirs_;
  ScriptHost& script_;
  Settings& settings_;
};

}  // namespace preflight
