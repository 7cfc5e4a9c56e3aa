#include "engine/Label.h"

#include <algorithm>

namespace preflight {
namespace {

// Wide (full-width) ranges: CJK, Hangul, Kana, full-width forms.
bool isWide(unsigned cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

std::shared_ptr<Label> Label::create(std::string text, std::string fontName, double fontSize, Color3B color) {
  auto l = std::make_shared<Label>();
  l->font_ = std::move(fontName);
  l->setColor(color);
  l->fontSize_ = fontSize > 0 ? fontSize : 12;
  l->setString(std::move(text));
  return l;
}

void Label::setString(std::string text) {
  text_ = std::move(text);
  setContentSize(estimateSize(text_, fontSize_));
}

void Label::setFontSize(double size) {
  if (size <= 0) return;
  fontSize_ = size;
  setContentSize(estimateSize(text_, fontSize_));
}

Size Label::estimateSize(const std::string& text, double fontSize) {
  if (text.empty()) return {0, 0};
  double widest = 0, line = 0;
  int lines = 1;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // Decode one UTF-8 sequence; a stray byte counts as one narrow character.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > text.size()) len = 1;
    unsigned cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    if (cp == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    line += (isWide(cp) ? 1.0 : 0.55) * fontSize;
  }
  return {std::max(widest, line), lines * fontSize * 1.25};
}

std::string Label::describe() const {
  Color3B c = color();
  return "text=\"" + text_ + "\" font=\"" + font_ + "\" size=" + std::to_string(static_cast<int>(fontSize_)) +
         " color=(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

}  // namespace preflight
