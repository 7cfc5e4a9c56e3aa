/*
 * Tables of inputs pin down how text is split at a literal separator and how blanks are trimmed,
 * including the replacement count that comes back with the trimmed text.
 */
#include <gtest/gtest.h>

#include "updater/StringHelpers.h"

namespace preflight {

// Lets a failed comparison show the text and its count. It stands outside the unnamed namespace
// because the test library finds it through the namespace of TrimResult.
void PrintTo(const TrimResult& r, std::ostream* os) { *os << '"' << r.text << "\", " << r.replacements; }

namespace {

using Pieces = std::vector<std::string>;

TEST(StringHelpers, SplitsAtPlainSeparators) {
  struct Case {
    Value input, separator;
    Pieces pieces;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {",a", ",", {"", "a"}},
      {"a,", ",", {"a", ""}},
      {"", ",", {""}},
      {"abc", ",", {"abc"}},
      {"1.2.3", ".", {"1", "2", "3"}},  // "." is no pattern
      {"a%b", "%", {"a", "b"}},
      {"aaa", "aa", {"", "a"}},  // occurrences never overlap
      {"x<>y<>", "<>", {"x", "y", ""}},
      {12.5, ".", {"12", "5"}},
      {Value(), "i", {"n", "l"}},  // absent reads as "nil"
      {"a1b", 1, {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitValues(c.input, c.separator), c.pieces)
        << c.input.toText() << " at " << c.separator.toText();
  }
  EXPECT_EQ(split("a,b", ""), std::nullopt);
  EXPECT_EQ(split("", ""), std::nullopt);
}

// The count of trim belongs to its right-hand step alone: "  x" gives 0 although the left side was
// cut, where ltrim gives 1. For blanks only, the left step takes everything and the right one
// finds nothing, so trim again gives 0.
TEST(StringHelpers, TrimsTheFourBlanksOnlyAndCountsTheLastStep) {
  struct Case {
    std::string input;
    TrimResult trimmed, ltrimmed;
  } cases[] = {
      {" \tx y \r\n", {"x y", 1}, {"x y \r\n", 1}},
      {"x y", {"x y", 0}, {"x y", 0}},
      {"  x", {"x", 0}, {"x", 1}},
      {"x\n", {"x", 1}, {"x\n", 0}},
      {"", {"", 0}, {"", 0}},
      {" \r\n\t", {"", 0}, {"", 1}},
      {"\f\vx\xc2\xa0", {"\f\vx\xc2\xa0", 0}, {"\f\vx\xc2\xa0", 0}},  // other whitespace stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.input), c.trimmed) << '"' << c.input << '"';
    EXPECT_EQ(ltrim(c.input), c.ltrimmed) << '"' << c.input << '"';
  }
}

}  // namespace
}  // namespace preflight
