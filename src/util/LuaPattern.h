#pragma once
// The script host's pattern language in C++, so that text operations give the
// same answers whether a script or the launcher calls them.
//
// Supported: "." any byte; %a %c %d %g %l %p %s %u %w %x and their upper-case
// complements; "%" before any other byte stands for that byte; sets "[...]"
// with ranges, classes and "^"; the quantifiers * + - ?; the anchors "^" (at the
// start) and "$" (at the end); captures "(...)", position captures "()",
// back-references %1-%9, balanced matches %bxy and frontiers %f[set].
// Classes follow the "C" locale, whatever the process locale is.
//
// Positions are counted from 1, as the script host counts them. A malformed
// pattern throws PatternError with the script host's own message.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace preflight {

struct PatternError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One capture: a text, or a position for a position capture "()".
struct PatternCapture {
  std::string text;
  std::optional<std::size_t> position;  // set only for a position capture
  bool operator==(const PatternCapture&) const = default;
};

struct PatternMatch {
  std::size_t start = 0;                 // position of the first byte of the match
  std::size_t end = 0;                   // position of its last byte; start - 1 when the match is empty
  std::vector<PatternCapture> captures;  // the pattern's own captures only
};

class LuaPattern {
 public:
  explicit LuaPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  const std::string& text() const { return pattern_; }

  // As string.find(subject, pattern, init): the first match that starts at or
  // after init. init 0 counts as 1; a negative init counts from the end. No
  // match (nullopt) when init lies beyond the end + 1.
  std::optional<PatternMatch> find(std::string_view subject, long long init = 1) const;
  // As string.match: the captures of the first match, or the whole match as the
  // one capture when the pattern has none.
  std::optional<std::vector<PatternCapture>> match(std::string_view subject, long long init = 1) const;
  // As string.gmatch: every match in order. After a match, the next one may not
  // end where it ended (so an empty match never repeats at one place). "^" is
  // an ordinary byte here, as the script host treats it in gmatch.
  std::vector<PatternMatch> gmatch(std::string_view subject, long long init = 1) const;

  // string.find with its plain flag: a plain search takes every byte of the
  // pattern for itself; so does a pattern without any special byte.
  static std::optional<PatternMatch> search(std::string_view subject, std::string_view pattern,
                                            long long init = 1, bool plain = false);

 private:
  std::string pattern_;
};

}  // namespace preflight
