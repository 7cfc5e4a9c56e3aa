/*
 * Carries out file operations in two steps: openParent opens the folder holding the path's last
 * name, then an *at() call acts on that name relative to the open descriptor. For a path outside
 * the root, openParent passes the whole path with AT_FDCWD, so the same call behaves like the
 * plain one. Below the root it tries one kernel lookup of the full path, then one starting at the
 * root, then walk. Since the folder stays open, swapping a link into its path afterwards does not
 * redirect the operation.
 */
#include "platform/posix/RootBoundary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include "platform/Log.h"

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace preflight {
namespace {

// Opens a directory (for *at() calls only) with what openat2 offers: false
// when this kernel or its filter lacks the call, so the walk must do.
bool openBeneath(int rootFd, const std::string& relative, int& fd) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  // RESOLVE_BENEATH also refuses absolute paths, so relative must not start with "/"; openParent
  // cuts the root off first.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  fd = static_cast<int>(::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
  if (fd >= 0) return true;
  // True with a negative fd means the kernel did resolve the path and errno holds its answer; the
  // caller must read errno before another call changes it.
  return errno != ENOSYS && errno != EPERM && errno != EINVAL && errno != E2BIG;
#else
  (void)rootFd, (void)relative, (void)fd;
  return false;
#endif
}

// The common case in one call: a path (free of "..") with no link anywhere
// on it, neither below the root nor above it, is opened as it is. Anything
// else (a link above the root, which is taken as it is, or one below it, which
// is refused and named) is left to the full resolution: -1.
int openWithoutLinks(const std::string& path) {
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  // RESOLVE_BENEATH is absent because it would refuse an absolute path. The caller must therefore
  // have ruled out ".." already.
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
#else
  (void)path;
  return -1;
#endif
}

// For log texts: "?" when the link cannot be read. readlinkat adds no terminating zero, so the
// length comes from n.
std::string linkTarget(int dirFd, const std::string& name) {
  char buf[4096];
  ssize_t n = ::readlinkat(dirFd, name.c_str(), buf, sizeof buf);
  return n < 0 ? std::string("?") : std::string(buf, static_cast<std::size_t>(n));
}

bool isLink(int dirFd, const std::string& name) {
  struct stat st;
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

void logLinkRefusal(const std::string& path, const std::string& link, const std::string& target) {
  log::printf(
      "files: refused %s: %s is a symbolic link (to %s); links below the download root are not followed",
      path.c_str(), link.c_str(), target.c_str());
}

}  // namespace

// Closes the folder when it goes out of scope. AT_FDCWD is negative, so the default is never
// closed.
struct RootBoundary::Parent {
  int fd = AT_FDCWD;
  std::string leaf;
  ~Parent() {
    if (fd >= 0) ::close(fd);
  }
};

void RootBoundary::confineTo(std::string root) {
  // The slash keeps a sibling out: without it, root "/data/dl" would also match "/data/dl-old/x".
  if (!root.empty() && root.back() != '/') root += '/';
  root_ = std::move(root);
}

bool RootBoundary::covers(const std::string& path) const {
  if (root_.empty() || path.size() <= root_.size() || path.compare(0, root_.size(), root_) != 0) return false;
  // Something other than slashes must follow: with root "/d/", "/d/a" is covered, "/d/" and "/d//"
  // are not.
  return path.find_first_not_of('/', root_.size()) != std::string::npos;
}

int RootBoundary::walk(int rootFd, const std::string& relative, const std::string& path, int& fd) const {
  // The copy lets the loop close cur at each step while rootFd stays with the caller.
  int cur = ::dup(rootFd);
  if (cur < 0) return errno;
  std::size_t at = 0;
  std::string walked = root_;
  while (at < relative.size()) {
    std::size_t slash = relative.find('/', at);
    if (slash == std::string::npos) slash = relative.size();
    std::string name = relative.substr(at, slash - at);
    at = slash + 1;
    if (name.empty() || name == ".") continue;
    walked += name;
    int next = ::openat(cur, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    struct stat st;
    if (next >= 0 && (::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode))) {
      ::close(next);
      next = -1;
      error = ENOTDIR;
    }
    if (next < 0) {
      // The open fails on a link with an error that does not say so; the name is checked while cur
      // is still open, and the result becomes ELOOP.
      if (isLink(cur, name)) {
        logLinkRefusal(path, walked, linkTarget(cur, name));
        error = ELOOP;
      }
      ::close(cur);
      return error;
    }
    ::close(cur);
    cur = next;
    walked += '/';
  }
  fd = cur;
  return 0;
}

int RootBoundary::openParent(const std::string& path, Parent& parent) const {
  if (!covers(path)) {
    parent.leaf = path;
    return 0;
  }
  // For root "/d/" and path "/d/a/b/c/", relative is "a/b/c", dir "a/b" and leaf "c".
  std::string relative = path.substr(root_.size());
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  std::size_t slash = relative.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  parent.leaf = relative.substr(slash == std::string::npos ? 0 : slash + 1);
  // Whole components are compared, so "a..b" passes and "a/../b" is refused, even though it would
  // stay inside. This must come before openWithoutLinks, which relies on it.
  for (std::size_t at = 0; at <= relative.size();) {
    std::size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(at, end - at, "..") == 0) {
      log::printf("files: refused %s: \"..\" would leave the download root", path.c_str());
      return EPERM;
    }
    at = end + 1;
  }
  if (parent.leaf == ".") return EINVAL;
  if (kernelResolve_) {
    // A failure here is not final: a link above the root is allowed, and only the steps below can
    // tell it from one inside.
    if (int fd = openWithoutLinks(root_ + dir); fd >= 0) {
      parent.fd = fd;
      return 0;
    }
  }
  int rootFd = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return errno;
  int fd = -1;
  int error = 0;
  // The file lies directly in the root, so the root's descriptor becomes the result; -1 keeps it
  // from being closed below.
  if (dir.empty()) {
    fd = rootFd;
    rootFd = -1;
  } else if (kernelResolve_ && openBeneath(rootFd, dir, fd)) {
    // A link met on the way (or a name that is no folder) is found and named
    // by the walk; other failures (a missing folder) are the system's answer.
    if (fd < 0 && (errno == ELOOP || errno == EXDEV || errno == ENOTDIR)) {
      error = walk(rootFd, dir, path, fd);
    } else if (fd < 0) {
      error = errno;
    }
  } else {
    error = walk(rootFd, dir, path, fd);
  }
  if (rootFd >= 0) ::close(rootFd);
  if (error != 0) return error;
  parent.fd = fd;
  return 0;
}

int RootBoundary::openFile(const std::string& path, int flags, mode_t mode, int& fd) const {
  Parent p;
  if (int error = openParent(path, p)) return error;
  bool below = covers(path);
  fd = ::openat(p.fd, p.leaf.c_str(), flags | O_CLOEXEC | (below ? O_NOFOLLOW : 0), mode);
  if (fd >= 0) return 0;
  // Saved at once, because isLink and the logging may change errno.
  int error = errno;
  if (below && error == ELOOP && isLink(p.fd, p.leaf)) logLinkRefusal(path, path, linkTarget(p.fd, p.leaf));
  return error;
}

int RootBoundary::createUnique(const std::string& prefix, std::string& name, int& fd) const {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  Parent p;
  if (int error = openParent(prefix, p)) return error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    // The -1 leaves out the string's terminating zero.
    for (int i = 0; i < 6; ++i) suffix += kChars[random() % (sizeof kChars - 1)];
    fd = ::openat(p.fd, (p.leaf + suffix).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      name = prefix + suffix;
      return 0;
    }
    // Only a taken name is worth another try; for example, a missing write permission would fail
    // each time.
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int RootBoundary::makeDir(const std::string& path) const {
  Parent p;
  if (int error = openParent(path, p)) return error;
  if (::mkdirat(p.fd, p.leaf.c_str(), 0755) == 0) return 0;
  int error = errno;
  // An existing folder or file, or a link outside the root, keeps its EEXIST; only a link below
  // the root is replaced.
  if (error != EEXIST || !covers(path) || !isLink(p.fd, p.leaf)) return error;
  // Read before unlinkat, since the log line still needs the target afterwards.
  std::string target = linkTarget(p.fd, p.leaf);
  if (::unlinkat(p.fd, p.leaf.c_str(), 0) != 0 || ::mkdirat(p.fd, p.leaf.c_str(), 0755) != 0) return errno;
  log::printf(
      "files: replaced the symbolic link %s (to %s) by a folder; links below the download root are not "
      "followed",
      path.c_str(), target.c_str());
  return 0;
}

int RootBoundary::remove(const std::string& path) const {
  Parent p;
  if (int error = openParent(path, p)) return error;
  if (::unlinkat(p.fd, p.leaf.c_str(), 0) == 0) return 0;
  int error = errno;
  // Unlinking a directory gives EISDIR on Linux and EPERM by POSIX, so both lead to the second try
  // as a directory; one that is not empty still fails.
  if (error != EISDIR && error != EPERM) return error;
  return ::unlinkat(p.fd, p.leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int RootBoundary::rename(const std::string& from, const std::string& to) const {
  Parent a, b;
  if (int error = openParent(from, a)) return error;
  // Within one folder (a temporary moved onto its target) one open does.
  std::size_t slash = from.rfind('/');
  std::string_view toLeaf;
  if (slash != std::string::npos && slash + 1 < to.size() &&
      to.compare(0, slash + 1, from, 0, slash + 1) == 0) {
    toLeaf = std::string_view(to).substr(slash + 1);
  }
  // From "/d/a/x.tmp" to "/d/a/x", toLeaf is "x" and one descriptor serves both names. A deeper
  // target, "." or ".." goes through openParent instead, which resolves or refuses it.
  bool sameFolder = covers(from) && covers(to) && from.back() != '/' && !toLeaf.empty() &&
                    toLeaf.find('/') == std::string_view::npos && toLeaf != "." && toLeaf != "..";
  if (sameFolder) return ::renameat(a.fd, a.leaf.c_str(), a.fd, std::string(toLeaf).c_str()) == 0 ? 0 : errno;
  if (int error = openParent(to, b)) return error;
  return ::renameat(a.fd, a.leaf.c_str(), b.fd, b.leaf.c_str()) == 0 ? 0 : errno;
}

}  // namespace preflight
