#pragma once
// The two pieces of JSON the report body needs, written by hand so core code
// stays free of a JSON library. Pure functions; any thread.
#include <string>
#include <string_view>

namespace preflight {

// Appends text as a JSON string: quotation mark and reverse solidus escaped,
// every control byte (below 0x20) as its short form or \u00XX. Well-formed
// UTF-8 sequences are copied unchanged; each ill-formed one (a stray byte, a
// cut sequence, an overlong form, a surrogate, beyond U+10FFFF) becomes one
// U+FFFD, so the result is always valid JSON.
//
// The maximal-subpart rule decides what one ill-formed sequence is: the
// longest start of a valid sequence, or else a single byte.
void appendJsonString(std::string& out, std::string_view text);
// Appends a number in its shortest form that reads back the same ("2", "0.5",
// "1e+21"). JSON has no NaN or infinity: those are written as null.
void appendJsonNumber(std::string& out, double number);

}  // namespace preflight
