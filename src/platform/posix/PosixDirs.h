#pragma once
// Directory and file operations on a POSIX file system. Engine thread only.
// Kinds come from lstat, so a symbolic link is Other and is never followed by
// a walk that deletes what it finds.
#include "platform/Dirs.h"

namespace preflight {

class PosixDirs : public Dirs {
 public:
  std::string cwd() override;
  bool chdir(const std::string& path) override;
  // New directories get mode 0755 (less the umask).
  MkdirResult mkdir(const std::string& path) override;
  // Empty when the directory cannot be opened.
  std::vector<DirEntry> list(const std::string& path) override;
  EntryKind kind(const std::string& path) override;
  bool remove(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync(const std::string& path) override;
  // Flushes and syncs the file before closing it, so that a rename that follows
  // never exposes a file whose content is not on disk yet.
  WriteOutcome write(const std::string& path, const std::string& content, const std::string& mode) override;
  // The temporary is "<real name>.writing-" and six random characters,
  // created exclusively.
  bool replaceContent(const std::string& path, const std::string& content) override;
};

}  // namespace preflight
