#pragma once
// How much of a terminal's row a UTF-8 text takes: East Asian wide and
// full-width characters take two columns, combining marks and control
// characters none, everything else one.
#include <string>
#include <string_view>

namespace preflight {

int terminalColumns(std::string_view text);
// The longest start of the text that fits in `columns` columns, never cutting
// a character in two (none at all for columns of 0 or less).
std::string fitToColumns(std::string_view text, int columns);

}  // namespace preflight
