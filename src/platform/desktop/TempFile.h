#pragma once
// A file written under a temporary name and renamed onto its destination only by
// commitTo(), so no reader ever finds half of it under the real name. The
// temporary file lives beside the destination (same directory, so the rename is
// atomic) and is removed again when the object dies uncommitted. Below a
// boundary's root both names resolve without following links.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/posix/RootBoundary.h"

namespace preflight {

class TempFile {
 public:
  // Creates "<destination>.part-XXXXXX". ok() is false when that is impossible
  // (a missing directory, no permission); error() then says why.
  explicit TempFile(const std::string& destination, std::shared_ptr<const RootBoundary> boundary = nullptr);
  // Creates "<directory>/<stem>.part-XXXXXX".
  TempFile(const std::string& directory, const std::string& stem);
  // Continues the file at path, which must hold exactly `size` bytes (ok()
  // is false otherwise): writes go after them, and the file is removed with
  // the object unless committed, like a new one.
  static std::unique_ptr<TempFile> continuing(const std::string& path, std::size_t size,
                                              std::shared_ptr<const RootBoundary> boundary = nullptr);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // The errno of the failure error() describes; 0 when there was none.
  int errorNumber() const { return errno_; }
  std::size_t size() const { return size_; }

  // False (and the file stays uncommitted) when the disk refuses the bytes.
  bool write(const char* data, std::size_t n);
  // Calls fn(chunk, length) over the bytes written so far, front to back; stops
  // early and returns false when fn does. Needs no seek of the write position.
  template <class Fn>
  bool forEachChunk(Fn&& fn) const;
  // Makes the content durable (unless durable is false: the caller syncs it
  // later) and renames it onto destination. False when that failed, with
  // error() set: the destination is then untouched and the file stays
  // uncommitted (readable, and removed with the object).
  bool commitTo(const std::string& destination, bool durable = true);
  // Gives the file up as it stands, unsynced, under its temporary name: it is
  // no longer removed with the object. Returns that name; "" when there is no
  // file.
  std::string release();

 private:
  bool readAt(std::size_t offset, char* buf, std::size_t n, std::size_t& got) const;
  TempFile() = default;
  void open(std::string prefix);

  // Writing back starts every this many bytes, so that a large file's final
  // sync finds little left to write.
  static constexpr std::size_t kWritebackBytes = 8u << 20;

  std::shared_ptr<const RootBoundary> boundary_;
  int fd_ = -1;
  std::size_t writtenBack_ = 0;  // bytes whose writeback has been started
  std::string path_;
  std::string error_;
  int errno_ = 0;
  std::size_t size_ = 0;
};

template <class Fn>
bool TempFile::forEachChunk(Fn&& fn) const {
  char buf[64 * 1024];
  std::size_t offset = 0;
  while (offset < size_) {
    std::size_t got = 0;
    if (!readAt(offset, buf, sizeof buf, got) || got == 0) return false;
    if (!fn(static_cast<const char*>(buf), got)) return false;
    offset += got;
  }
  return true;
}

}  // namespace preflight
