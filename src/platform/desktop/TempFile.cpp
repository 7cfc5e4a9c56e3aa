#include "platform/desktop/TempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace preflight {

TempFile::TempFile(const std::string& destination) { open(destination + ".part-XXXXXX"); }

TempFile::TempFile(const std::string& directory, const std::string& stem) {
  std::string dir = directory.empty() ? std::string(".") : directory;
  if (dir.back() != '/') dir += '/';
  open(dir + stem + ".part-XXXXXX");
}

void TempFile::open(std::string pattern) {
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) {
    errno_ = errno;
    error_ = "cannot create " + pattern + ": " + std::strerror(errno);
    return;
  }
  path_ = buf.data();
}

TempFile::~TempFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

bool TempFile::write(const char* data, std::size_t n) {
  if (fd_ < 0) return false;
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

bool TempFile::commitTo(const std::string& destination, bool durable) {
  if (fd_ < 0) return false;
  // Without the data on disk first, a crash after the rename could leave an empty
  // or short file under the real name on some file systems.
  if (durable && ::fdatasync(fd_) != 0) {
    errno_ = errno;
    error_ = "cannot sync " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (::rename(path_.c_str(), destination.c_str()) != 0) {
    errno_ = errno;
    error_ = "cannot move " + path_ + " to " + destination + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  return true;
}

}  // namespace preflight
