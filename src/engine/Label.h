#pragma once
// A line (or lines, split at "\n") of text in one font, size and colour.
// Anchor (0.5, 0.5). The content size is an estimate made without the font,
// since drawing backends measure differently: each code point is 0.55 of the
// font size wide (1.0 for wide East Asian ones), each line 1.25 of the size
// high. Text is UTF-8 and kept as bytes.
#include <memory>
#include <string>

#include "engine/Node.h"

namespace preflight {

class Label : public Node {
 public:
  static std::shared_ptr<Label> create(std::string text, std::string fontName, double fontSize,
                                       Color3B color = {255, 255, 255});
  Label() { setDefaultAnchor({0.5, 0.5}); }

  const std::string& string() const { return text_; }
  void setString(std::string text);
  const std::string& fontName() const { return font_; }
  void setFontName(std::string name) { font_ = std::move(name); }
  double fontSize() const { return fontSize_; }
  void setFontSize(double size);

  // The estimate above, for any text and size.
  static Size estimateSize(const std::string& text, double fontSize);

  const char* kindName() const override { return "Label"; }
  std::string describe() const override;

 private:
  std::string text_;
  std::string font_;
  double fontSize_ = 12;
};

}  // namespace preflight
