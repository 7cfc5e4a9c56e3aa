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
// The limits are handed to the request before it starts, so an answer larger
// than the record allows stops on its first bytes too many (a body past zlib's
// bound for the size, or inflated bytes past the size) and costs nothing.
// Later checks of the bytes themselves (a digest) belong here too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace preflight {

class BodyCheck {
 public:
  // value: the record's checksum "_" size; compressed: the save path is of a
  // compressed kind (isCompressedKind).
  BodyCheck(std::string_view value, bool compressed);

  // The most body bytes the request may receive (HttpRequest::setBodyLimit).
  std::uint64_t bodyLimit() const;
  // The most bytes the body may inflate to (compressed kinds).
  std::uint64_t inflateLimit() const;
  // Empty when a save that wrote `written` bytes (inflated bytes for the
  // compressed kinds) holds the file; otherwise why it does not.
  std::string mismatch(std::uint64_t written) const;
  // The size the record gives, when it is a whole number of bytes.
  std::optional<std::uint64_t> expectedSize() const { return expected_; }

 private:
  std::optional<std::uint64_t> expected_;
  bool compressed_;
};

}  // namespace preflight
