/*
 * Computes the MD5 and size of a body's content while it streams through. update sends raw bytes
 * straight to take, or inflates them first and sends the output there in pieces of up to 64 KB;
 * take enforces the limit, hashes, counts and optionally keeps the content. The first problem is
 * stored in error_, which blocks later updates and makes finish fail. digestStoredContent drives
 * the same steps for a file on disk.
 */
#include "ContentDigest.h"

#include <zlib.h>

#include <fstream>

#include "codec/Md5.h"

namespace preflight {

struct ContentDigest::Inflater {
  z_stream zs{};
  bool ended = false;
  Inflater() {
    // 32 + 15: a zlib or a gzip stream, as the updater accepts.
    if (inflateInit2(&zs, 32 + 15) != Z_OK) throw ReleaseError("zlib cannot start a stream");
  }
  ~Inflater() { inflateEnd(&zs); }
};

ContentDigest::ContentDigest(BodyForm form, std::uint64_t limit, std::string* keep)
    : inflater_(form == BodyForm::Deflated ? std::make_unique<Inflater>() : nullptr),
      limit_(limit),
      md5_(std::make_unique<Md5>()),
      keep_(keep) {}

ContentDigest::~ContentDigest() = default;

bool ContentDigest::take(std::string_view content) {
  // The size taken so far stays within limit_, so the subtraction can't wrap, as a sum could. With
  // limit 10 and 8 bytes taken, 2 more pass and 3 are refused, with nothing of that chunk hashed
  // or kept.
  if (content.size() > limit_ - digest_.size) {
    error_ = "longer than " + std::to_string(limit_) + " bytes";
    return false;
  }
  md5_->update(content);
  if (keep_) keep_->append(content);
  digest_.size += content.size();
  return true;
}

bool ContentDigest::update(std::string_view bytes) {
  if (!error_.empty()) return false;
  if (!inflater_) return take(bytes);
  z_stream& zs = inflater_->zs;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  char out[64 * 1024];
  for (;;) {
    // Comes before the next inflate, so bytes left over after the stream's end are an error,
    // whether they came in this chunk or a later one.
    if (inflater_->ended) {
      if (zs.avail_in == 0) return true;
      error_ = "holds bytes after the end of its zlib stream";
      return false;
    }
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = sizeof out;
    int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      error_ = std::string("does not inflate (") + (zs.msg ? zs.msg : "not a zlib stream") + ")";
      return false;
    }
    if (!take(std::string_view(out, sizeof out - zs.avail_out))) return false;
    // A full output buffer may mean zlib holds more, so the loop goes on even without input: a
    // chunk inflating to 200 KB leaves in three pieces of 64 KB and one of 8 KB. Z_BUF_ERROR means
    // no progress was possible, not damage.
    if (rc == Z_STREAM_END) {
      inflater_->ended = true;
    } else if (rc == Z_BUF_ERROR || (zs.avail_in == 0 && zs.avail_out != 0)) {
      return true;  // everything given is taken; more input is needed
    }
  }
}

bool ContentDigest::finish(FileDigest& digest) {
  if (error_.empty() && inflater_ && !inflater_->ended) {
    // Drain what zlib still holds back.
    update({});
    if (error_.empty() && !inflater_->ended) error_ = "does not inflate (the zlib stream is cut short)";
  }
  if (!error_.empty()) return false;
  digest = digest_;
  digest.md5 = md5_->hexDigest();
  return true;
}

bool digestStoredContent(const std::filesystem::path& file, BodyForm form, std::uint64_t limit,
                         FileDigest& digest, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  ContentDigest d(form, limit);
  std::string buf(64 * 1024, '\0');
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    // Stopping early is enough, as finish fails with the stored error.
    if (!d.update(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())))) break;
  }
  if (in.bad()) {
    error = "cannot be read";
    return false;
  }
  if (!d.finish(digest)) {
    error = d.error();
    return false;
  }
  return true;
}

}  // namespace preflight
