/*
 * Keeps a text with its font and size, and recomputes the content size whenever the text or font
 * size changes.
 */
#include "engine/Label.h"

#include <algorithm>

#include "engine/CodePoint.h"

namespace preflight {

std::shared_ptr<Label> Label::create(std::string text, std::string fontName, double fontSize, Color3B color) {
  auto l = std::make_shared<Label>();
  l->font_ = std::move(fontName);
  l->setColor(color);
  // Set before setString, whose estimate uses it; a size that is not positive falls back to 12.
  l->fontSize_ = fontSize > 0 ? fontSize : 12;
  l->setString(std::move(text));
  return l;
}

void Label::setString(std::string text) {
  text_ = std::move(text);
  setContentSize(estimateSize(text_, fontSize_));
}

void Label::setFontSize(double size) {
  // Here a size that is not positive leaves the label unchanged.
  if (size <= 0) return;
  fontSize_ = size;
  setContentSize(estimateSize(text_, fontSize_));
}

Size Label::estimateSize(const std::string& text, double fontSize) {
  if (text.empty()) return {0, 0};
  double widest = 0, line = 0;
  int lines = 1;
  for (std::size_t i = 0; i < text.size();) {
    CodePoint point = codePointAt(text, i);
    char32_t cp = point.value;
    // Steps by code point, so a multi-byte character counts once.
    i += point.length;
    if (cp == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    line += (isWide(cp) ? 1.0 : 0.55) * fontSize;
  }
  // The last line has no newline to record it, hence the max. "ab\nc" at size 20 gives 22 by 50.
  return {std::max(widest, line), lines * fontSize * 1.25};
}

std::string Label::describe() const {
  Color3B c = color();
  return "text=\"" + text_ + "\" font=\"" + font_ + "\" size=" + std::to_string(static_cast<int>(fontSize_)) +
         " color=(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

}  // namespace preflight
