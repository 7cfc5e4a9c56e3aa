/*
 * Collects raw header lines into a list of name and value pairs, and answers lookups by scanning
 * it in arrival order, so the first of repeated names wins.
 */
#include "platform/ResponseHeaders.h"

#include <algorithm>
#include <cctype>

namespace preflight {
namespace {

std::string_view trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads b for the whole length of a.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

void ResponseHeaders::addLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    clear();
    return;
  }
  // Only the first colon splits, so "ETag: a:b" gives "ETag" and "a:b". The blank line that ends a
  // header block has none and is skipped.
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  add(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
}

void ResponseHeaders::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

std::string ResponseHeaders::get(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (equalsNoCase(n, name)) return v;
  }
  return "";
}

}  // namespace preflight
