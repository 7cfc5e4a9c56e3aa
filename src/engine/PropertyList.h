#pragma once
// XML property lists (the format of sprite-sheet descriptions), read into a
// tree of values. Only what such files use: dict, array, string, key, integer,
// real, true, false, date and data (the last two kept as text). The XML
// declaration, a DOCTYPE, comments and CDATA sections are accepted; the five
// named entities and numeric character references are decoded.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preflight {

struct PlistValue {
  enum class Kind { String, Integer, Real, Boolean, Date, Data, Array, Dict };
  Kind kind = Kind::String;
  std::string text;   // String, Date, Data, and the digits of Integer and Real
  double number = 0;  // Integer and Real
  bool boolean = false;
  std::vector<PlistValue> items;  // Array items, or Dict values in file order
  std::vector<std::string> keys;  // Dict keys, parallel to items

  // Dict lookup; nullptr when absent or when this is no Dict.
  const PlistValue* find(std::string_view key) const;
  // The value as text for String, or nullopt.
  std::optional<std::string> asString() const;
  // Boolean true/false, or a number other than 0.
  bool truthy() const;
};

// The root value (inside <plist>, or a bare root element), or nullopt with a
// one-line reason in `error`.
std::optional<PlistValue> parsePropertyList(std::string_view xml, std::string& error);

// Texts such as "{{2,4},{30,40}}" and "{1.5,-2}": the numbers in order. nullopt
// unless there are exactly `count` numbers.
std::optional<std::vector<double>> parseNumberTuple(std::string_view text, std::size_t count);

}  // namespace preflight
