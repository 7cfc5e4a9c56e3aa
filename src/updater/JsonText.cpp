/*
 * Appends strings and doubles to a caller's buffer as JSON text. appendJsonString walks the bytes
 * once: ASCII goes through the escape switch, while a byte from 0x80 up goes to utf8Sequence,
 * whose sign decides between copying and replacing and whose size says how far to move on.
 */
#include "updater/JsonText.h"

#include <charconv>
#include <cmath>

namespace preflight {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at text[i] (lead byte at or
// above 0x80), or minus the length of its maximal ill-formed subpart.
int utf8Sequence(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  int length;
  // Only the second byte's range depends on the lead. E0 80 80 fails there with -1, and the two
  // stray 80 bytes then fail by themselves: three replacements.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return -1;
  }
  // A failing byte is not counted, so it is read again as a possible lead: E2 82 41 gives -2,
  // which becomes one replacement followed by "A".
  for (int k = 1; k < length; ++k) {
    if (i + k >= text.size()) return -k;
    unsigned char b = byte(i + k);
    bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return -k;
  }
  return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      int n = utf8Sequence(text, i);
      if (n > 0) {
        out.append(text.substr(i, static_cast<std::size_t>(n)));
      } else {
        out += kReplacement;
        n = -n;
      }
      // The loop's own ++i steps over the last byte; n is at least 1 here.
      i += static_cast<std::size_t>(n) - 1;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xf];
          out += kHex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void appendJsonNumber(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  // The shortest form of a double takes at most 24 characters, and to_chars ignores the locale, so
  // the decimal mark stays a point.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
  out.append(buf, ec == std::errc() ? end : buf);
}

}  // namespace preflight
