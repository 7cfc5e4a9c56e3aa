#pragma once
// The one place that decides whether a downloaded body is the file its
// manifest record describes, before it may stand under the file's real name.
//
// The record's value is checksum "_" size. A file stored as served must be a
// body of exactly that many bytes; a file of the compressed kinds must be one
// complete zlib stream that inflates to exactly that many bytes (the size the
// game reads, which is what `publish` writes). Anything else is a failed
// download: never saved, never recorded.
//
// With VERIFYFILES the saved bytes' MD5 (of the inflated bytes for the
// compressed kinds, as `publish` computes it) must also be the record's
// checksum, compared without regard to the case of its hexadecimal digits.
//
// The limits are handed to the request before it starts, so an answer larger
// than the record allows stops on its first bytes too many (a body past zlib's
// bound for the size, or inflated bytes past the size) and costs nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Settings.h"
#include "updater/SavePath.h"

namespace preflight {

// Whether the saved bytes' MD5 is checked against the record's checksum.
enum class DigestCheck { Off, On };

class BodyCheck {
 public:
  // value: the record's checksum "_" size.
  BodyCheck(std::string_view value, BodyForm form, DigestCheck digest = DigestCheck::Off);
  // The switch VERIFYFILES (Value::switchedOn).
  static DigestCheck verifying(const Settings& settings);

  // The most body bytes the request may receive (HttpRequest::setBodyLimit).
  std::uint64_t bodyLimit() const;
  // The most bytes the body may inflate to (compressed kinds).
  std::uint64_t inflateLimit() const;
  // Whether mismatch() needs the saved bytes' MD5.
  bool checksDigest() const { return digest_; }
  // Empty when a save that wrote `written` bytes (inflated bytes for the
  // compressed kinds) whose MD5 is `md5` (lower-case hexadecimal; read only
  // with checksDigest, empty when it could not be taken) holds the file;
  // otherwise why it does not, with both sizes or both digests.
  std::string mismatch(std::uint64_t written, std::string_view md5 = {}) const;
  // The size the record gives, when it is a whole number of bytes.
  std::optional<std::uint64_t> expectedSize() const { return expected_; }

 private:
  std::optional<std::uint64_t> expected_;
  std::string expectedMd5_;  // the record's checksum, lower-cased
  bool compressed_;
  bool digest_;
};

}  // namespace preflight
