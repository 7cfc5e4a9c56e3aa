/*
 * Converts between texts and numbers for settings that may arrive as either.
 */
#include "settings/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace preflight {

std::optional<double> Value::toNumber() const {
  if (isNumber()) return asNumber();
  if (!isText()) return std::nullopt;
  const std::string& s = asText();
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  size_t e = s.find_last_not_of(" \t\r\n");
  std::string t = s.substr(b, e - b + 1);
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be consumed: " 12 " gives 12, while "12px" and "inf" give nothing.
  if (end != t.c_str() + t.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string Value::toText() const {
  if (isText()) return asText();
  if (isNumber()) {
    double d = asNumber();
    char buf[64];
    // Whole numbers keep every digit here; "%.14g" would turn 100000000000001 into "1e+14".
    if (std::floor(d) == d && std::fabs(d) < 1e15) {
      std::snprintf(buf, sizeof buf, "%.0f", d);
    } else {
      std::snprintf(buf, sizeof buf, "%.14g", d);
    }
    return buf;
  }
  if (isBool()) return asBool() ? "true" : "false";
  if (isAbsent()) return "nil";
  return "";
}

}  // namespace preflight
