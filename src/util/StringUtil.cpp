/*
 * Implements stateless text helpers for scripts. Those that look for something go through
 * LuaPattern::search, so their search texts are patterns and a malformed one throws PatternError;
 * the others scan byte by byte. The JSON reader parses first, then strips null members in place by
 * mutual recursion over objects and arrays.
 */
#include "util/StringUtil.h"

#include <cmath>
#include <cstdio>

#include "util/LuaPattern.h"

namespace preflight {
namespace {

// The result takes the sign of b: -1 modulo 3600 is -1 + 3600 = 3599, where std::fmod would give
// -1.
double flooredMod(double a, double b) { return a - std::floor(a / b) * b; }

long long wholePart(double v) {
  // Beyond this the "%d" of a whole number no longer holds the value.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
    throw StringUtilError("formatDuration: number out of range");
  return static_cast<long long>(v);
}

// The 1-based position of the match's last byte is also the number of bytes to keep: 5 for
// "a.jpg".
std::optional<std::size_t> matchEnd(std::string_view name, std::string_view pattern) {
  auto m = LuaPattern::search(name, pattern);
  if (!m) return std::nullopt;
  return m->end;
}

void dropNulls(JsonValue& v);

void dropNulls(JsonValue::Object& object) {
  for (auto it = object.begin(); it != object.end();) {
    if (it->second.isNull()) {
      it = object.erase(it);
    } else {
      dropNulls(it->second);
      ++it;
    }
  }
}

// Null array items are kept because removing them would shift the positions of the items after
// them.
void dropNulls(JsonValue& v) {
  if (auto* object = std::get_if<JsonValue::Object>(&v.value)) dropNulls(*object);
  if (auto* array = std::get_if<JsonValue::Array>(&v.value)) {
    for (auto& item : *array) dropNulls(item);
  }
}

}  // namespace

std::string StringUtil::formatDuration(double seconds) {
  long long hours = wholePart(std::floor(seconds / 3600));
  long long minutes = wholePart(std::floor(flooredMod(seconds, 3600) / 60));
  long long secs = wholePart(flooredMod(seconds, 60));
  char buf[80];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", hours, minutes, secs);
  return buf;
}

std::string StringUtil::fixImageName(std::string_view name) {
  if (auto end = matchEnd(name, ".jpg")) return std::string(name.substr(0, *end));
  if (auto end = matchEnd(name, ".png")) return std::string(name.substr(0, *end));
  if (auto end = matchEnd(name, ".swf")) {
    std::string kept(name.substr(0, *end));
    // The pattern dot accepts any byte, so a real ".swf" is checked for here: "a.swf.old" is cut
    // to "a.swf" and becomes "a.png", while "a_swf" stays as it is.
    if (kept.size() > 4 && kept.compare(kept.size() - 4, 4, ".swf") == 0)
      kept.replace(kept.size() - 3, 3, "png");
    return kept;
  }
  return "";
}

StringUtil::Intercept StringUtil::getInterceptString(std::string_view text, std::string_view pattern,
                                                     bool include) {
  auto m = LuaPattern::search(text, pattern);
  if (!m) return {std::string(text), std::nullopt};
  // start is 1-based, so start - 1 bytes precede the match: "a=b" at "=" keeps "a", or "a=" with
  // include.
  std::size_t keep = include ? m->start : m->start - 1;
  return {std::string(text.substr(0, keep)), m->start};
}

std::string StringUtil::trim(const std::optional<std::string>& text) {
  std::string out;
  if (!text) return out;
  for (char c : *text) {
    if (c != ' ') out += c;
  }
  return out;
}

std::vector<std::string> StringUtil::split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  // Each search runs on what is left as a text of its own, so "^" and "%f"
  // see the start of the rest as the start of the text.
  while (auto m = LuaPattern::search(rest, separator)) {
    if (m->end < m->start) {
      throw StringUtilError("split: the separator pattern '" + std::string(separator) +
                            "' matches the empty text");
    }
    pieces.emplace_back(rest.substr(0, m->start - 1));
    // A match that is not empty starts inside rest, so this offset is in range and rest gets
    // shorter each round, which ends the loop. Empty text gives one empty piece.
    rest = rest.substr(m->start);
  }
  pieces.emplace_back(rest);
  return pieces;
}

std::string StringUtil::removeHtmlTag(std::string_view text) {
  std::string out;
  bool inside = false;
  for (char c : text) {
    if (c == '<') inside = true;
    if (c == '>') inside = false;
    // inside is already false again at a ">", so that byte needs its own test to be dropped.
    if (!inside && c != '>') out += c;
  }
  return out;
}

std::vector<std::string> StringUtil::getCharFromString(std::string_view text) {
  std::vector<std::string> out;
  out.reserve(text.size());
  for (char c : text) out.emplace_back(1, c);
  return out;
}

JsonValue::Object StringUtil::jsonToTable(std::string_view json) {
  auto doc = parseJson(json);
  if (!doc || !doc->isObject()) throw StringUtilError("no json" + std::string(json));
  auto record = std::get<JsonValue::Object>(std::move(doc->value));
  dropNulls(record);
  return record;
}

}  // namespace preflight
