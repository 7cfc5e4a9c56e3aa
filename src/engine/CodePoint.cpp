/*
 * Decodes one UTF-8 sequence, its length read from the high bits of the first byte, and tells wide
 * characters by their value ranges.
 */
#include "engine/CodePoint.h"

namespace preflight {

CodePoint codePointAt(std::string_view text, std::size_t at) {
  auto c = static_cast<unsigned char>(text[at]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (at + len > text.size()) len = 1;
  // Masks off the length bits: for E4 B8 AD the mask is 0x0F, and value goes 4, 0x138, 0x4E2D.
  char32_t value = len == 1 ? c : c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k)
    value = value << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return {value, len};
}

bool isWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace preflight
