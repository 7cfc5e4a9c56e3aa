#pragma once
// The response body of one request while it arrives and after: held in memory,
// or, when a download target is known, streamed into a temporary file beside
// that target so a body of any size costs bounded memory. Saving renames the
// spooled file into place (or copies it when it sits on another file system);
// inflating streams it through zlib into a second temporary file. Either way
// the real name only ever holds a whole file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/Md5.h"
#include "platform/desktop/TempFile.h"

namespace preflight {

class BodySpool {
 public:
  // Spool into a file beside fullPath from the first byte on; call before any
  // append. The directory must exist: a body is never spooled anywhere else
  // (the system's temporary directory may be another disk, unusable, or left
  // with our files after a crash), so without it append() fails.
  void setTarget(const std::string& fullPath) { target_ = fullPath; }
  // The boundary that spooled and saved files resolve their names within.
  void setBoundary(std::shared_ptr<const RootBoundary> boundary) { boundary_ = std::move(boundary); }
  // Whether saves sync the file before its rename (TempFile::commitTo).
  void setDurable(bool durable) { durable_ = durable; }
  // Digest the body as it is appended, and the inflated bytes as they are
  // written, for savedMd5(); call before any append.
  void setDigest(bool on);

  // Continues a spooled body from the `offset` bytes kept in the file at
  // path: later appends go after them and the body is the whole file. Call
  // before any append. False, with lastError(), when the file does not hold
  // exactly those bytes.
  bool continueFrom(const std::string& path, std::uint64_t offset);
  // Moves the spooled bytes to path, replacing what stood there, and returns
  // their count; 0 for a body that is not spooled or empty.
  std::uint64_t keepAs(const std::string& path);
  // False when the bytes could not be kept (disk full, no temporary file).
  bool append(const char* data, std::size_t n);
  std::size_t size() const { return size_; }
  bool spooled() const { return !target_.empty(); }
  // The whole body as text; reads a spooled body back from disk.
  std::string readAll() const;
  // The same, moving an in-memory body out instead of copying it.
  std::string take();
  // Writes the body unchanged to fullPath. Returns the bytes written; 0 for an
  // empty body or any failure, and then nothing is left under fullPath.
  long saveTo(const std::string& fullPath);
  // Leaves a spooled body where it streamed to, beside the target, and gives
  // up its file: returns the file's name (the caller now owns it and syncs it)
  // and sets savedMd5() as a save does. "" for a body that is not spooled, is
  // empty or continues kept bytes (their file keeps its own name); the body is
  // then untouched.
  std::string releaseFile();
  // Inflates the body as one zlib (or gzip) stream into fullPath. Returns the
  // inflated size; 0 for a stream that is cut off or damaged, one that
  // inflates past maxBytes (inflating stops there), an empty result or a write
  // failure, and then nothing is left under fullPath.
  long inflateTo(const std::string& fullPath, std::uint64_t maxBytes = UINT64_MAX);
  // With setDigest: the MD5 (lower-case hexadecimal) of what the latest
  // successful saveTo or inflateTo wrote; empty otherwise.
  const std::string& savedMd5() const { return savedMd5_; }
  // Drops the body and removes any spooled file.
  void discard();
  const std::string& lastError() const { return error_; }
  // The errno behind lastError(); 0 when it came from no system call.
  int lastErrorNumber() const { return errno_; }

 private:
  template <class Fn>
  bool forEachChunk(Fn&& fn) const;
  bool openSpool();
  // The body's digest, finished at its first use.
  const std::string& bodyMd5();
  void failWith(const TempFile& file);

  std::string target_;
  std::shared_ptr<const RootBoundary> boundary_;
  std::string memory_;
  std::unique_ptr<TempFile> spool_;
  std::string savedPath_;  // where the spooled file went after a rename
  std::size_t size_ = 0;
  bool continued_ = false;  // the spool is a kept part, continued
  bool durable_ = true;
  std::unique_ptr<Md5> bodyMd5_;  // with setDigest, until the body's digest is finished
  std::string bodyMd5Hex_;        // the finished digest of the body
  bool digest_ = false;
  std::string savedMd5_;
  std::string error_;
  int errno_ = 0;
};

}  // namespace preflight
