#pragma once
// The download root as a boundary. A path below the root is resolved from the
// root down without following a symbolic link at any step (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, else openat
// one component at a time with O_NOFOLLOW | O_DIRECTORY), and the last name is
// acted on with the *at() calls, which never follow it either. So whatever
// links are planted inside the root, nothing is created, written, renamed or
// removed outside it. The root itself and the folders above it are taken as
// they are: they belong to whoever set the device up.
//
// Paths outside the root (and every path while no root is set) go to the
// plain calls unchanged. A refusal is logged with the link or the ".." that
// caused it. Results are 0 or an errno value, as the system would set it.
//
// Set the root once, before any transfer or file operation that uses it
// starts; reads are then safe from any thread.
#include <sys/types.h>

#include <string>

namespace preflight {

class RootBoundary {
 public:
  // kernelResolve false: always the walk, as on a kernel without openat2.
  explicit RootBoundary(bool kernelResolve = true) : kernelResolve_(kernelResolve) {}
  // "" lifts the boundary. A trailing "/" is supplied.
  void confineTo(std::string root);
  const std::string& root() const { return root_; }
  // True for a path strictly below the root.
  bool covers(const std::string& path) const;

  // open(2) with flags; below the root the last name is opened with
  // O_NOFOLLOW (a link there is refused with ELOOP). Sets fd on success.
  int openFile(const std::string& path, int flags, mode_t mode, int& fd) const;
  // Creates prefix + six random letters or digits that did not exist, mode
  // 0666 under the umask, open for reading and writing. Sets name and fd.
  int createUnique(const std::string& prefix, std::string& name, int& fd) const;
  // One directory, mode 0755 under the umask. Below the root a link standing
  // at the name is replaced by the directory (the link goes, its target stays).
  int makeDir(const std::string& path) const;
  // A file, a link (never its target) or an empty directory.
  int remove(const std::string& path) const;
  // rename(2); a link at either name is the name itself, never followed.
  int rename(const std::string& from, const std::string& to) const;

 private:
  struct Parent;
  // The directory that holds path's last name, opened, and that name.
  int openParent(const std::string& path, Parent& parent) const;
  // Walks relative's directories below rootFd one at a time; logs the cause of
  // a refusal for path.
  int walk(int rootFd, const std::string& relative, const std::string& path, int& fd) const;

  bool kernelResolve_;
  std::string root_;
};

}  // namespace preflight
