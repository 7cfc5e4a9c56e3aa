/*
 * Parses JSON text with nlohmann::json, then copies its tree recursively into JsonValue. Failure
 * at either stage comes back as nullopt, and one refused element refuses the whole document, so
 * callers never get a partial tree.
 */
#include "codec/Json.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace preflight {
namespace {

std::optional<JsonValue> convert(const nlohmann::json& j, int depth) {
  // The root counts as depth 1 and scalars count too: 255 nested arrays around a number pass,
  // while 256 put the number at 257 and are refused.
  if (depth > kMaxJsonDepth) return std::nullopt;
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return JsonValue{j.get<bool>()};
    case nlohmann::json::value_t::number_integer:
      return JsonValue{j.get<std::int64_t>()};
    // The parser types non-negative integers as unsigned, so a plain 12 arrives here and becomes
    // an int64.
    case nlohmann::json::value_t::number_unsigned:
      // Above the signed range only a double can carry it.
      if (j.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return JsonValue{j.get<std::int64_t>()};
      return JsonValue{j.get<double>()};
    case nlohmann::json::value_t::number_float:
      return JsonValue{j.get<double>()};
    case nlohmann::json::value_t::string:
      return JsonValue{j.get<std::string>()};
    case nlohmann::json::value_t::array: {
      JsonValue::Array out;
      out.reserve(j.size());
      for (const auto& item : j) {
        auto v = convert(item, depth + 1);
        if (!v) return std::nullopt;
        out.push_back(std::move(*v));
      }
      return JsonValue{std::move(out)};
    }
    case nlohmann::json::value_t::object: {
      JsonValue::Object out;
      for (const auto& [name, item] : j.items()) {
        auto v = convert(item, depth + 1);
        if (!v) return std::nullopt;
        out[name] = std::move(*v);
      }
      return JsonValue{std::move(out)};
    }
    default:
      return JsonValue{};
  }
}

}  // namespace

std::optional<JsonValue> parseJson(std::string_view text) {
  // With exceptions off, bad syntax gives a discarded value instead of a throw.
  auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return convert(j, 1);
}

}  // namespace preflight
