#pragma once
// Reading UTF-8 text one code point at a time, and which code points are
// wide: East Asian wide and full-width characters take a whole em of a label
// and two columns of a terminal.
#include <cstddef>
#include <string_view>

namespace preflight {

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 1;  // bytes of the sequence, at least 1
};

// The code point whose sequence starts at text[at] (at < text.size()). A stray
// byte, or a sequence cut off by the end of the text, is one character of its
// own: the byte's value, length 1.
CodePoint codePointAt(std::string_view text, std::size_t at);
// CJK, Hangul, Kana and the full-width forms.
bool isWide(char32_t value);

}  // namespace preflight
