#pragma once
// zlib streams, whole bodies in one call. A body is one stream (RFC 1950); a
// gzip-wrapped stream (RFC 1952) is accepted too.
#include <optional>
#include <string>
#include <string_view>

namespace preflight {

// The inflated content, or nullopt when the body is not one complete stream.
std::optional<std::string> inflateWhole(std::string_view body);
// A zlib stream of content (RFC 1950), at the default level.
std::string deflateWhole(std::string_view content);

}  // namespace preflight
