#pragma once
// zlib streams, whole bodies in one call. A body is one stream (RFC 1950); a
// gzip-wrapped stream (RFC 1952) is accepted too.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace preflight {

inline constexpr std::uint64_t kNoInflateLimit = std::numeric_limits<std::uint64_t>::max();

// The inflated content, or nullopt when the body is not one complete stream or
// would inflate to more than maxBytes (inflating stops there, so a small
// stream that expands without end costs no more than the limit).
// pastLimit, when given, is set to whether the limit was what stopped it.
std::optional<std::string> inflateWhole(std::string_view body, std::uint64_t maxBytes = kNoInflateLimit,
                                        bool* pastLimit = nullptr);
// The first `bytes` bytes the stream inflates to, inflating no further (so
// reading a header costs nothing of the rest); nullopt when the body is no
// stream or ends, damaged or cut short, before that many bytes.
std::optional<std::string> inflatePrefix(std::string_view body, std::size_t bytes);
// The size in bytes past which a zlib or gzip stream of content of size bytes
// cannot be, whatever the level: zlib's own bound plus the larger gzip wrapper.
std::uint64_t deflatedSizeBound(std::uint64_t size);
// A zlib stream of content (RFC 1950), at the default level.
std::string deflateWhole(std::string_view content);

}  // namespace preflight
