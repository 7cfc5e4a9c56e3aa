/*
 * Turns file and folder requests into system calls and reduces their errors to a bool, a small
 * result or an empty value. Calls that change the file system, and sync, go through the
 * RootBoundary held in boundary_, which decides how a path below the download root is resolved;
 * cwd, chdir, list and kind ask the system directly. Content is written in two ways: write opens
 * the target itself in a stdio mode, while replaceContent fills a temporary beside the target and
 * renames it over, so a reader finds either the old content or the new.
 */
#include "platform/posix/PosixDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace preflight {
namespace {

// Follows symbolic links from path to the name that holds the file (which
// need not exist yet: a dangling link names where it would be). Empty when
// the chain is too long or a link cannot be read.
std::string realName(std::string path) {
  // The hop limit ends a loop of links, such as a to b to a, with "" instead of running forever.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // readlink cuts a long target without an error, so the buffer has one spare byte and a full
    // buffer counts as failure. With st_size 7 the buffer is 8: n = 7 is accepted, n = 8 means the
    // link grew since lstat. Some file systems report size 0, hence the 255.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return "";
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) return "";
    // A relative target counts from the folder holding the link: "/a/b" pointing to "c/d" becomes
    // "/a/c/d".
    if (target.front() != '/') {
      std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
  return "";
}

// open(2) flags for a C stdio mode ("wb", "ab", "r+b", ...); -1 for none.
int openFlags(const std::string& mode) {
  if (mode.empty()) return -1;
  // The plus may stand before or after the "b": "r+b" and "rb+" both mean update.
  bool update = mode.find('+') != std::string::npos;
  switch (mode.front()) {
    case 'r':
      return update ? O_RDWR : O_RDONLY;
    case 'w':
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
      return -1;
  }
}

// write may take only part of the data or be interrupted by a signal, so the loop continues from
// what is done. Empty content succeeds without a call.
bool writeAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string PosixDirs::cwd() {
  std::string buf(256, '\0');
  // getcwd reports ERANGE when the buffer is too small; it doubles (256, 512, ...) until the path
  // fits. Other errors give "".
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool PosixDirs::chdir(const std::string& path) { return ::chdir(path.c_str()) == 0; }

void PosixDirs::confineTo(const std::string& root) { boundary_->confineTo(root); }

// A directory that already exists is a failure here too, with the system's text for EEXIST.
MkdirResult PosixDirs::mkdir(const std::string& path) {
  int error = boundary_->makeDir(path);
  if (error == 0) return {true, ""};
  return {false, std::strerror(error)};
}

// The order is the one readdir gives, unsorted, and "." and ".." are among the entries, so a
// recursive caller must skip them.
std::vector<DirEntry> PosixDirs::list(const std::string& path) {
  std::vector<DirEntry> entries;
  DIR* d = ::opendir(path.c_str());
  if (!d) return entries;
  std::string base = path.empty() || path.back() == '/' ? path : path + "/";
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    entries.push_back({name, kind(base + name)});
  }
  ::closedir(d);
  return entries;
}

EntryKind PosixDirs::kind(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::None;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return EntryKind::Other;
}

bool PosixDirs::remove(const std::string& path) { return boundary_->remove(path) == 0; }

bool PosixDirs::rename(const std::string& from, const std::string& to) {
  return boundary_->rename(from, to) == 0;
}

// Reading rights are enough for fsync, and O_RDONLY also opens a directory, which O_WRONLY would
// not.
bool PosixDirs::sync(const std::string& path) {
  int fd = -1;
  if (boundary_->openFile(path, O_RDONLY | O_NOFOLLOW, 0, fd) != 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

WriteOutcome PosixDirs::write(const std::string& path, const std::string& content, const std::string& mode) {
  int flags = openFlags(mode);
  int fd = -1;
  if (flags < 0 || boundary_->openFile(path, flags, 0666, fd) != 0) return WriteOutcome::CannotOpen;
  FILE* f = ::fdopen(fd, mode.c_str());
  if (!f) {
    ::close(fd);
    return WriteOutcome::CannotOpen;
  }
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // Each step stands before "&& ok" so that it runs even after an earlier failure; fclose must, or
  // the descriptor leaks. The flush comes before fsync, because fsync does not see bytes still in
  // the stdio buffer.
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok ? WriteOutcome::Written : WriteOutcome::WriteFailed;
}

bool PosixDirs::replaceContent(const std::string& path, const std::string& content) {
  // Below the download root a link is no way out: it is replaced like a file.
  bool below = boundary_->covers(path);
  // Outside the root the rename must hit the file behind a link, or it would replace the link
  // itself.
  std::string real = below ? path : realName(path);
  if (real.empty()) return false;
  struct stat st;
  bool existing = (below ? ::lstat(real.c_str(), &st) : ::stat(real.c_str(), &st)) == 0;
  // A link below the root counts as no file: its mode bits are not copied and the type test does
  // not refuse it.
  if (existing && S_ISLNK(st.st_mode)) existing = false;
  if (existing && !S_ISREG(st.st_mode)) return false;
  std::string temp;
  int fd = -1;
  // The temporary shares the target's folder, hence normally its file system, which rename needs.
  if (boundary_->createUnique(real + ".writing-", temp, fd) != 0) return false;
  // A new file keeps what the create under the umask gave it.
  bool ok = (!existing || ::fchmod(fd, st.st_mode & 07777) == 0) && writeAll(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // The rename comes last, after sync and close succeeded, so a failed write leaves the old file
  // untouched; the temporary is then removed.
  ok = ok && boundary_->rename(temp, real) == 0;
  if (!ok) boundary_->remove(temp);
  return ok;
}

}  // namespace preflight
