#pragma once
// The updater's text helpers, byte for byte (no notion of multi-byte characters).
#include <optional>
#include <string>
#include <vector>

#include "settings/Value.h"

namespace preflight {

// Pieces of input between plain (not pattern) occurrences of separator, left to
// right and never overlapping: always one piece more than occurrences. nullopt
// stands for the script value false, given for an empty separator.
std::optional<std::vector<std::string>> split(const std::string& input, const std::string& separator);
// The same after the script host's ordinary conversion of both values to text.
std::optional<std::vector<std::string>> splitValues(const Value& input, const Value& separator);

// A trimmed text and how many replacements the last step made (0 or 1).
struct TrimResult {
  std::string text;
  int replacements;
  bool operator==(const TrimResult&) const = default;
};

// Whitespace here is space, tab, line feed and carriage return only.
// trim removes the leading run and then the trailing one, and counts the latter.
TrimResult trim(const std::string& text);
TrimResult ltrim(const std::string& text);

}  // namespace preflight
