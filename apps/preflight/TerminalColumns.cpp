#include "TerminalColumns.h"

#include "engine/CodePoint.h"

namespace preflight {
namespace {

int columnsOf(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  // Combining marks and the zero-width characters join the one before.
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE20 && c <= 0xFE2F)) return 0;
  return isWide(c) ? 2 : 1;
}

// The bytes of the longest start that fits, and the columns it takes.
std::size_t fittingBytes(std::string_view text, int columns, int& used) {
  used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    CodePoint point = codePointAt(text, at);
    int width = columnsOf(point.value);
    if (used + width > columns) break;
    used += width;
    at += point.length;
  }
  return at;
}

}  // namespace

int terminalColumns(std::string_view text) {
  int used = 0;
  fittingBytes(text, static_cast<int>(text.size()) * 2, used);
  return used;
}

std::string fitToColumns(std::string_view text, int columns) {
  if (columns <= 0) return "";
  int used = 0;
  return std::string(text.substr(0, fittingBytes(text, columns, used)));
}

}  // namespace preflight
