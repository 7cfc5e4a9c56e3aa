#pragma once
// Directory and file operations on a POSIX file system. Engine thread only.
// Kinds come from lstat, so a symbolic link is Link and is never followed by
// a walk that deletes what it finds.
#include <memory>

#include "platform/Dirs.h"
#include "platform/posix/RootBoundary.h"

namespace preflight {

class PosixDirs : public Dirs {
 public:
  PosixDirs() = default;
  explicit PosixDirs(std::shared_ptr<RootBoundary> boundary) : boundary_(std::move(boundary)) {}
  // Every change below the root goes through the boundary (RootBoundary.h).
  void confineTo(const std::string& root) override;
  // Shared with whatever else writes below the root (the HTTP client's saves),
  // so one confineTo covers them all.
  std::shared_ptr<const RootBoundary> boundary() const { return boundary_; }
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
  // Below the download root a link at path is replaced, not followed.
  bool replaceContent(const std::string& path, const std::string& content) override;

 private:
  std::shared_ptr<RootBoundary> boundary_ = std::make_shared<RootBoundary>();
};

}  // namespace preflight
