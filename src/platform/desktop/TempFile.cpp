/*
 * Keeps one file whose fate hangs on fd_: while it is 0 or more, the destructor closes the
 * descriptor and removes path_, and commitTo() and release() set it to -1 to end that duty. Two
 * constructors create the file through open(), while continuing() takes over one that exists.
 * Names are created, opened, renamed and removed through boundary_, which is filled with a default
 * RootBoundary when none is given. write() appends and counts in size_, which bounds what
 * forEachChunk() reads back.
 */
#include "platform/desktop/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace preflight {

TempFile::TempFile(const std::string& destination, std::shared_ptr<const RootBoundary> boundary)
    : boundary_(boundary ? std::move(boundary) : std::make_shared<const RootBoundary>()) {
  open(destination + ".part-");
}

TempFile::TempFile(const std::string& directory, const std::string& stem)
    : boundary_(std::make_shared<const RootBoundary>()) {
  std::string dir = directory.empty() ? std::string(".") : directory;
  if (dir.back() != '/') dir += '/';
  open(dir + stem + ".part-");
}

std::unique_ptr<TempFile> TempFile::continuing(const std::string& path, std::size_t size,
                                               std::shared_ptr<const RootBoundary> boundary) {
  std::unique_ptr<TempFile> file(new TempFile());
  file->boundary_ = boundary ? std::move(boundary) : std::make_shared<const RootBoundary>();
  int fd = -1;
  int error = file->boundary_->openFile(path, O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0, fd);
  struct stat st {};
  // A mismatch closes fd without storing it in fd_, so destroying the returned object leaves the
  // file at path alone.
  if (error == 0 &&
      (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != size)) {
    ::close(fd);
    fd = -1;
    file->error_ = "cannot continue " + path + ": it does not hold the bytes kept";
    return file;
  }
  if (error != 0) {
    file->errno_ = error;
    file->error_ = "cannot continue " + path + ": " + std::strerror(error);
    return file;
  }
  file->fd_ = fd;
  file->path_ = path;
  file->size_ = size;
  // The bytes already there count as started, so the first writeback covers new ones only.
  file->writtenBack_ = size;
  return file;
}

void TempFile::open(std::string prefix) {
  if (int error = boundary_->createUnique(prefix, path_, fd_)) {
    fd_ = -1;
    errno_ = error;
    error_ = "cannot create " + prefix + "XXXXXX: " + std::strerror(error);
  }
}

TempFile::~TempFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    boundary_->remove(path_);
  }
}

bool TempFile::write(const char* data, std::size_t n) {
  if (fd_ < 0) return false;
  // One ::write may take only part of the data; size_ grows by each part taken, so it stays right
  // even when a later part fails.
  while (n > 0) {
    ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
    size_ += static_cast<std::size_t>(w);
  }
  // With writes of 5 MiB, the first stays under the 8 MiB limit; the second makes 10 MiB pending,
  // and all 10 are started.
  if (size_ - writtenBack_ >= kWritebackBytes) {
    // Only starts the writing; it neither waits nor promises anything.
    ::sync_file_range(fd_, static_cast<off_t>(writtenBack_), static_cast<off_t>(size_ - writtenBack_),
                      SYNC_FILE_RANGE_WRITE);
    writtenBack_ = size_;
  }
  return true;
}

bool TempFile::readAt(std::size_t offset, char* buf, std::size_t n, std::size_t& got) const {
  for (;;) {
    ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

std::string TempFile::release() {
  if (fd_ < 0) return {};
  ::close(fd_);
  fd_ = -1;
  return path_;
}

bool TempFile::commitTo(const std::string& destination, bool durable) {
  if (fd_ < 0) return false;
  // Without the data on disk first, a crash after the rename could leave an empty
  // or short file under the real name on some file systems.
  if (durable && ::fdatasync(fd_) != 0) {
    errno_ = errno;
    error_ = "cannot sync " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // The descriptor is still open here, so after a failed rename the destructor still removes the
  // temporary file.
  if (int error = boundary_->rename(path_, destination)) {
    errno_ = error;
    error_ = "cannot move " + path_ + " to " + destination + ": " + std::strerror(error);
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  return true;
}

}  // namespace preflight
