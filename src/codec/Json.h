#pragma once
// A JSON reader (RFC 8259) that yields a tree of our own, so callers never see
// the library behind it. Any thread; no state.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace preflight {

struct JsonValue {
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;  // a repeated name keeps its last value
  // A number written without fraction or exponent that fits 64 bits is an
  // integer, exactly; every other number ("12.0", "1e3", 2^64) is a double.
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> value = nullptr;

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  bool isObject() const { return std::holds_alternative<Object>(value); }
  bool isArray() const { return std::holds_alternative<Array>(value); }
  const Object& asObject() const { return std::get<Object>(value); }
  const Array& asArray() const { return std::get<Array>(value); }
  bool operator==(const JsonValue&) const = default;
};

// Documents nested deeper than this are refused rather than walked.
inline constexpr int kMaxJsonDepth = 256;

// The tree of one complete JSON document; nullopt for anything else (bad
// syntax, text after the document, ill-formed UTF-8, nesting beyond the limit).
std::optional<JsonValue> parseJson(std::string_view text);

}  // namespace preflight
