/*
 * Cuts and trims text; splitValues converts its values and hands them to split, and trim starts
 * from the result of ltrim.
 */
#include "updater/StringHelpers.h"

namespace preflight {
namespace {
constexpr const char* kBlanks = " \t\n\r";
}

std::optional<std::vector<std::string>> split(const std::string& input, const std::string& separator) {
  if (separator.empty()) return std::nullopt;
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at; (at = input.find(separator, start)) != std::string::npos; start = at + separator.size()) {
    pieces.push_back(input.substr(start, at - start));
  }
  // The rest is kept even when empty: "a,b," cut at "," gives "a", "b" and "".
  pieces.push_back(input.substr(start));
  return pieces;
}

std::optional<std::vector<std::string>> splitValues(const Value& input, const Value& separator) {
  return split(input.toText(), separator.toText());
}

TrimResult ltrim(const std::string& text) {
  size_t b = text.find_first_not_of(kBlanks);
  if (b == 0) return {text, 0};
  if (b == std::string::npos) return {"", text.empty() ? 0 : 1};
  return {text.substr(b), 1};
}

TrimResult trim(const std::string& text) {
  // The count of ltrim is dropped here, so " a" reports 0, as does a text of blanks alone, while
  // "a " reports 1.
  std::string rest = ltrim(text).text;
  size_t e = rest.find_last_not_of(kBlanks);
  if (e == std::string::npos) return {"", rest.empty() ? 0 : 1};
  if (e + 1 == rest.size()) return {rest, 0};
  return {rest.substr(0, e + 1), 1};
}

}  // namespace preflight
