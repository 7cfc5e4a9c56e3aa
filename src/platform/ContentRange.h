#pragma once
// The Content-Range header of a 206 answer: "bytes first-last/total". The one
// reader of it, for the clients (which append a continued body to the bytes
// kept before) and the scheduler (which checks that the piece is the rest of
// the file it expects), so both read the same answer the same way.
#include <cstdint>
#include <optional>
#include <string_view>

namespace preflight {

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t total = 0;
  bool operator==(const ContentRange&) const = default;
};

// Nullopt for anything but one satisfied range of bytes with a known total
// ("bytes */total", "bytes 0-9/*", other units, last < first or last >= total).
std::optional<ContentRange> parseContentRange(std::string_view header);

}  // namespace preflight
