/*
 * Collects a body through append() and hands it on by renaming, copying or inflating it. The bytes
 * sit in memory_ without a target, otherwise in spool_, and after a rename or release in the file
 * named by savedPath_; forEachChunk() hides which, so reading back, copying and inflating share
 * one route. Target, digest and continueFrom() must be settled before the first append(), since
 * the digest and size_ grow with each piece.
 */
#include "platform/desktop/BodySpool.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

namespace preflight {
namespace {

// "dl/a.zip" gives "dl", "/a.zip" gives "/" and a bare "a.zip" gives ".", so the result can be
// passed to stat().
std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A rename works only within one file system, hence the device comparison. If either stat() fails
// the answer is false and the caller copies instead.
bool canRenameInto(const std::string& fromDir, const std::string& toDir) {
  if (fromDir == toDir) return true;
  struct stat sa {
  }, sb{};
  return ::stat(fromDir.c_str(), &sa) == 0 && ::stat(toDir.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The last read usually comes up short and sets the fail bit, so gcount() is handled before the
// loop tests the stream: 100 KiB arrives as 65536 and then 36864 bytes. True means the end of the
// file was reached, not a read error or a refusal by fn.
template <class Fn>
bool forEachFileChunk(const std::string& path, Fn&& fn) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buf[64 * 1024];
  while (in) {
    in.read(buf, sizeof buf);
    std::streamsize got = in.gcount();
    if (got > 0 && !fn(static_cast<const char*>(buf), static_cast<std::size_t>(got))) return false;
  }
  return in.eof();
}

}  // namespace

// Copied out because callers drop the TempFile soon after, and its message would go with it.
void BodySpool::failWith(const TempFile& file) {
  error_ = file.error();
  errno_ = file.errorNumber();
}

bool BodySpool::openSpool() {
  spool_ = std::make_unique<TempFile>(target_, boundary_);
  if (!spool_->ok()) {
    failWith(*spool_);
    // Dropped on failure so that a non-null spool_ is always one that opened; the next append()
    // tries again.
    spool_.reset();
    return false;
  }
  return true;
}

bool BodySpool::continueFrom(const std::string& path, std::uint64_t offset) {
  if (target_.empty() || spool_ || size_ > 0) return false;
  auto file = TempFile::continuing(path, static_cast<std::size_t>(offset), boundary_);
  if (!file->ok()) {
    failWith(*file);
    return false;
  }
  if (bodyMd5_) {
    // The digest covers the whole file: the kept bytes first.
    std::uint64_t left = offset;
    bool read = forEachFileChunk(path, [&](const char* data, std::size_t n) {
      // Caps the digest at offset bytes; anything still left after the loop means the file was
      // shorter than promised.
      std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, n));
      bodyMd5_->update(std::string_view(data, take));
      left -= take;
      return true;
    });
    if (!read || left != 0) {
      error_ = "cannot read the kept part of " + path;
      errno_ = 0;
      return false;
    }
  }
  spool_ = std::move(file);
  size_ = static_cast<std::size_t>(offset);
  continued_ = true;
  return true;
}

// On success the spool is gone and the body counts as empty; on failure size_ stays as it was.
std::uint64_t BodySpool::keepAs(const std::string& path) {
  if (!spool_ || size_ == 0) return 0;
  // Kept for a later request, which checks its length: no sync needed.
  if (!spool_->commitTo(path, false)) {
    failWith(*spool_);
    return 0;
  }
  std::uint64_t kept = size_;
  spool_.reset();
  size_ = 0;
  return kept;
}

void BodySpool::setDigest(bool on) {
  digest_ = on;
  bodyMd5_ = on ? std::make_unique<Md5>() : nullptr;
  bodyMd5Hex_.clear();
}

bool BodySpool::append(const char* data, std::size_t n) {
  if (!savedPath_.empty()) return false;  // already moved into place
  if (target_.empty()) {
    memory_.append(data, n);
  } else {
    if (!spool_ && !openSpool()) return false;
    if (!spool_->write(data, n)) {
      failWith(*spool_);
      return false;
    }
  }
  // Reached only once the bytes are stored, so a failed write changes neither the digest nor
  // size_.
  if (bodyMd5_) bodyMd5_->update(std::string_view(data, n));
  size_ += n;
  return true;
}

const std::string& BodySpool::bodyMd5() {
  if (bodyMd5_) {
    // Finished once and cached, so saving the same body twice yields the same digest.
    bodyMd5Hex_ = bodyMd5_->hexDigest();
    bodyMd5_.reset();
  }
  return bodyMd5Hex_;
}

template <class Fn>
bool BodySpool::forEachChunk(Fn&& fn) const {
  if (spool_) return spool_->forEachChunk(fn);
  if (!savedPath_.empty()) return forEachFileChunk(savedPath_, fn);
  // Pieces, so that no length ever overflows zlib's 32-bit counters.
  constexpr std::size_t kPieceBytes = 1 << 20;
  // A 2.5 MiB body goes out as 1 MiB, 1 MiB and 0.5 MiB; an empty one makes no call and still
  // returns true.
  for (std::size_t at = 0; at < memory_.size(); at += kPieceBytes) {
    if (!fn(memory_.data() + at, std::min(kPieceBytes, memory_.size() - at))) return false;
  }
  return true;
}

std::string BodySpool::readAll() const {
  if (target_.empty()) return memory_;
  std::string out;
  out.reserve(size_);
  forEachChunk([&](const char* p, std::size_t n) {
    out.append(p, n);
    return true;
  });
  return out;
}

std::string BodySpool::take() {
  if (!target_.empty()) return readAll();
  size_ = 0;
  // The exchange leaves memory_ definitely empty, to match size_ = 0; a spooled body is read back
  // instead and stays in place.
  return std::exchange(memory_, std::string());
}

long BodySpool::saveTo(const std::string& fullPath) {
  error_.clear();
  errno_ = 0;
  savedMd5_.clear();
  if (size_ == 0) return 0;
  // The spooled file itself becomes the saved file when a rename can move it:
  // always within one folder, where the spool normally sits, so only a save
  // elsewhere asks the file system.
  if (spool_ && canRenameInto(parentOf(spool_->path()), parentOf(fullPath))) {
    if (!spool_->commitTo(fullPath, durable_)) {
      failWith(*spool_);
      return 0;
    }
    // From here on forEachChunk() reads from savedPath_. size_ is kept, so the body can be saved
    // again elsewhere or inflated.
    spool_.reset();
    savedPath_ = fullPath;
    if (digest_) savedMd5_ = bodyMd5();
    return static_cast<long>(size_);
  }
  TempFile out(fullPath, boundary_);
  if (!out.ok()) {
    failWith(out);
    return 0;
  }
  bool copied = forEachChunk([&](const char* p, std::size_t n) { return out.write(p, n); });
  // The size check catches a read-back that ended early without an error. When out has no error of
  // its own, the reading side failed, which the fallback message says.
  if (!copied || out.size() != size_) {
    failWith(out);
    if (error_.empty()) error_ = "cannot read the body back";
    return 0;
  }
  if (!out.commitTo(fullPath, durable_)) {
    failWith(out);
    return 0;
  }
  if (digest_) savedMd5_ = bodyMd5();
  return static_cast<long>(size_);
}

std::string BodySpool::releaseFile() {
  error_.clear();
  errno_ = 0;
  savedMd5_.clear();
  if (!spool_ || size_ == 0 || continued_) return {};
  std::string path = spool_->release();
  spool_.reset();
  savedPath_ = path;
  if (digest_) savedMd5_ = bodyMd5();
  return path;
}

long BodySpool::inflateTo(const std::string& fullPath, std::uint64_t maxBytes) {
  error_.clear();
  errno_ = 0;
  savedMd5_.clear();
  std::optional<Md5> inflatedMd5;
  // Separate from bodyMd5_, which covers the body as it arrived, still compressed.
  if (digest_) inflatedMd5.emplace();
  TempFile out(fullPath, boundary_);
  if (!out.ok()) {
    failWith(out);
    return 0;
  }
  z_stream zs{};
  // 32 + MAX_WBITS: a zlib or a gzip header, detected from the first bytes.
  if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK) {
    error_ = "cannot start the inflater";
    return 0;
  }
  int rc = Z_OK;
  bool writeFailed = false;
  bool tooLarge = false;
  char buf[64 * 1024];
  // Feeds one chunk; false stops the feeding (end of stream, damage, disk).
  auto feed = [&](const char* p, std::size_t n) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
      std::size_t produced = sizeof buf - zs.avail_out;
      // Compares with the room left, so the sum cannot overflow and nothing past the limit is
      // written: with maxBytes 100000 and 65536 written, 34464 remain and another full buffer is
      // refused.
      if (produced > maxBytes - std::min<std::uint64_t>(maxBytes, out.size())) {
        tooLarge = true;
        return false;
      }
      if (produced > 0 && !out.write(buf, produced)) {
        writeFailed = true;
        return false;
      }
      if (inflatedMd5) inflatedMd5->update(std::string_view(buf, produced));
      // Stops the feeding with rc still at Z_STREAM_END, the mark of success checked below; input
      // after the stream's end is ignored.
      if (rc == Z_STREAM_END) return false;
      if (rc == Z_BUF_ERROR) break;  // this chunk is used up; zlib wants the next
    } while (zs.avail_out == 0 || zs.avail_in > 0);
    rc = Z_OK;
    return true;
  };
  // The result is ignored because feed returns false at a normal end too; rc and the two flags
  // tell the cases apart.
  forEachChunk(feed);
  inflateEnd(&zs);
  // Both flags are tested before rc, which can already be Z_STREAM_END when the last piece fails
  // to write or breaks the limit.
  if (writeFailed) {
    failWith(out);
    return 0;
  }
  if (tooLarge) {
    error_ = "the body inflates past " + std::to_string(maxBytes) + " bytes";
    return 0;
  }
  if (rc != Z_STREAM_END) {
    error_ = "the body is not one complete zlib stream";
    return 0;
  }
  if (out.size() == 0) return 0;
  if (!out.commitTo(fullPath, durable_)) {
    failWith(out);
    return 0;
  }
  if (inflatedMd5) savedMd5_ = inflatedMd5->hexDigest();
  return static_cast<long>(out.size());
}

// Target, boundary and settings stay for another body. A file already moved to savedPath_ is
// forgotten, not deleted.
void BodySpool::discard() {
  spool_.reset();
  continued_ = false;
  memory_.clear();
  memory_.shrink_to_fit();
  savedPath_.clear();
  savedMd5_.clear();
  size_ = 0;
}

}  // namespace preflight
