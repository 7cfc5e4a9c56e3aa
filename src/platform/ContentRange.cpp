/*
 * Parses the header strictly: the unit, then first, last and total cut out at the first dash and
 * slash, then a check of their order; a failure at any step yields nullopt.
 */
#include "platform/ContentRange.h"

#include <charconv>

namespace preflight {
namespace {

bool wholeNumber(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end check refuses trailing characters, as in "12a"; from_chars itself reports a number too
  // large for 64 bits.
  return ec == std::errc() && end == text.data() + text.size();
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view header) {
  std::string_view text = trimmed(header);
  constexpr std::string_view kUnit = "bytes ";
  if (!text.starts_with(kUnit)) return std::nullopt;
  text = trimmed(text.substr(kUnit.size()));
  auto dash = text.find('-');
  auto slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  ContentRange r;
  if (!wholeNumber(text.substr(0, dash), r.first) ||
      !wholeNumber(text.substr(dash + 1, slash - dash - 1), r.last) ||
      !wholeNumber(text.substr(slash + 1), r.total))
    return std::nullopt;
  // Since last is inclusive, 0-9/10 passes and 0-10/10 fails; a total of 0 always fails.
  if (r.last < r.first || r.last >= r.total) return std::nullopt;
  return r;
}

}  // namespace preflight
