#pragma once
// The text operations that game scripts know as `StringUtil`. Patterns follow
// the script host's pattern language (util/LuaPattern.h); texts are bytes and
// positions count from 1. Any thread; no state.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codec/Json.h"

namespace preflight {

// A failure that the calling script sees as an error with this message.
struct StringUtilError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class StringUtil {
 public:
  // "%02d:%02d:%02d" of hours, minutes and seconds, each cut to a whole number;
  // modulo is floored, so -1 gives "-1:59:59". Hours are not capped. Throws
  // StringUtilError for a value that is not finite or whose hours do not fit.
  static std::string formatDuration(double seconds);

  // The name cut after the first ".jpg", else ".png", else ".swf" (the dot is
  // a pattern dot: any byte); a name that then ends in ".swf" after at least
  // one byte ends in ".png" instead. "" for a name with none of the three.
  static std::string fixImageName(std::string_view name);

  struct Intercept {
    std::string lead;                     // the text itself when nothing matched
    std::optional<std::size_t> position;  // the match's start; nullopt: no match
  };
  // The text before the first match of pattern; with include, the first byte
  // of the match too.
  static Intercept getInterceptString(std::string_view text, std::string_view pattern, bool include = false);

  // Removes every space byte; nullopt (an absent argument) gives "".
  static std::string trim(const std::optional<std::string>& text);

  // Cuts at each match of the separator pattern, dropping only the match's first
  // byte: "a::b" at "::" gives "a", ":b". A separator that matches the empty
  // text would cut forever, so such a match throws StringUtilError.
  static std::vector<std::string> split(std::string_view text, std::string_view separator);
  static std::vector<std::string> separateStirng(std::string_view text, std::string_view separator) {
    return split(text, separator);
  }

  // Drops every run from "<" to the next ">", a stray ">", and all that follows
  // a "<" that is never closed.
  static std::string removeHtmlTag(std::string_view text);

  // Each byte as a one-byte text.
  static std::vector<std::string> getCharFromString(std::string_view text);

  // The record of a JSON object: members with the value null are left out, in
  // nested objects too (also those inside arrays); null array items stay. Throws
  // StringUtilError("no json" + text) when the text is not a JSON object.
  static JsonValue::Object jsonToTable(std::string_view json);
};

}  // namespace preflight
