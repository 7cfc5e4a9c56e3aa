#pragma once
// The two pieces of JSON the report body needs, written by hand so core code
// stays free of a JSON library. Pure functions; any thread.
#include <string>
#include <string_view>

namespace preflight {

// Appends text as a JSON string: quotation mark and reverse solidus escaped,
// every control byte (below 0x20) as its short form or \u00XX. Other bytes,
// UTF-8 sequences among them, are copied unchanged.
void appendJsonString(std::string& out, std::string_view text);
// Appends a number in its shortest form that reads back the same ("2", "0.5",
// "1e+21"). JSON has no NaN or infinity: those are written as null.
void appendJsonNumber(std::string& out, double number);

}  // namespace preflight
