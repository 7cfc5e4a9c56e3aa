/*
 * Checks the form of the loading tips: valid UTF-8, limited length, plain characters and the
 * expected repeats. codePoints() measures each tip, and the test gathers counts over the whole
 * list before it judges the totals.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scene/UpDateTipS.h"

namespace preflight {
namespace {

// Code points of valid UTF-8, or -1.
long codePoints(std::string_view s) {
  // The lead byte gives the length: 0xc2 >> 5 is 6, so the non-breaking space c2 a0 is two bytes
  // but counts once. A stray continuation byte or a cut-off sequence gives -1, and empty text
  // gives 0.
  long n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > s.size()) return -1;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return -1;
    i += len;
  }
  return n;
}

TEST(UpDateTipS, KeepsTheFormOfTheList) {
  const std::string nbsp = "\xc2\xa0";
  std::map<std::string_view, int> counts;
  int withNbsp = 0;
  for (std::string_view tip : UpDateTipS) {
    SCOPED_TRACE(std::string(tip));
    ++counts[tip];
    long n = codePoints(tip);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, static_cast<long>(kTipMaxCharacters));
    EXPECT_EQ(tip.find_first_of("\n\r\t"), std::string_view::npos);
    // English: plain ASCII apart from the non-breaking spaces.
    std::string rest(tip);
    // Each pass turns one two-byte space into a plain one, so the search comes to an end.
    for (auto at = rest.find(nbsp); at != std::string::npos; at = rest.find(nbsp)) rest.replace(at, 2, " ");
    for (char c : rest) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
    if (tip.find(nbsp) != std::string_view::npos) {
      ++withNbsp;
      // Every gap between its words is non-breaking.
      EXPECT_EQ(tip.find(' '), std::string_view::npos);
    }
  }
  // A missing key would be inserted with count 0 and fail here.
  EXPECT_EQ(counts["Loading..."], 1);
  EXPECT_EQ(withNbsp, 1);
  int twice = 0;
  for (const auto& [tip, count] : counts) {
    EXPECT_LE(count, 2) << tip;
    if (count == 2) ++twice;
  }
  // Exactly one tip may appear twice; a second repeated tip fails, and so does removing the
  // present repeat.
  EXPECT_EQ(twice, 1);
}

}  // namespace
}  // namespace preflight
