/*
 * Checks StringUtil's static helpers against exact results for time text, image names, cutting and
 * splitting by pattern, tag removal and JSON records. Several expected results are less obvious
 * than the method names suggest, such as a trim that also removes inner spaces. Durations that
 * cannot be formatted, separators that match zero bytes and text that is no JSON object must raise
 * StringUtilError. Each test stands alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/StringUtil.h"

namespace preflight {
namespace {

using Pieces = std::vector<std::string>;

TEST(StringUtil, FormatsDurationsWithFlooredParts) {
  // Hours are floored first and the remainder gives minutes and seconds from 0 to 59: -1 is hour
  // -1 plus 3599 seconds, hence "-1:59:59". Fractions are dropped, not rounded.
  const std::pair<double, const char*> cases[] = {
      {0, "00:00:00"},       {3725, "01:02:05"}, {59.9, "00:00:59"},
      {360000, "100:00:00"}, {-1, "-1:59:59"},   {3599.5, "00:59:59"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(StringUtil::formatDuration(seconds), text) << seconds;
  EXPECT_THROW(StringUtil::formatDuration(std::nan("")), StringUtilError);
  EXPECT_THROW(StringUtil::formatDuration(1e300), StringUtilError);
}

TEST(StringUtil, FixesImageNamesByExtensionPriority) {
  // ".jpg" takes priority over ".png" and the name is cut after it, so "x.jpg.png" becomes "x.jpg"
  // while "x.png.jpg" stays whole. A name with no known extension gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b.png?v=2", "a/b.png"}, {"x.png.jpg", "x.png.jpg"}, {"x.jpg.png", "x.jpg"},
      {"anim.swf", "anim.png"},   {".swf", ".swf"},           {"myswf.swf", "myswf"},
      {"photojpg", "photojpg"},   {"readme.txt", ""},         {"a.swf?x", "a.png"},
  };
  for (const auto& [name, fixed] : cases) EXPECT_EQ(StringUtil::fixImageName(name), fixed) << name;
}

TEST(StringUtil, InterceptsBeforeTheFirstMatch) {
  struct Case {
    const char* text;
    const char* pattern;
    bool include;
    const char* lead;
    // Start of the match counted from 1; without a match, lead is the full text. With include set,
    // lead gains just one byte of the match: ":+" matches "::" in "ab::cd", yet lead is "ab:".
    std::optional<std::size_t> position;
  };
  const Case cases[] = {
      {"key=value", "=", false, "key", 4},
      {"key=value", "=", true, "key=", 4},
      {"key=value", "#", false, "key=value", std::nullopt},
      {"=x", "=", false, "", 1},
      {"ab::cd", ":+", true, "ab:", 3},
  };
  for (const auto& c : cases) {
    auto r = StringUtil::getInterceptString(c.text, c.pattern, c.include);
    EXPECT_EQ(r.lead, c.lead) << c.text << " " << c.pattern;
    EXPECT_EQ(r.position, c.position) << c.text << " " << c.pattern;
  }
}

TEST(StringUtil, TrimRemovesEverySpaceOnly) {
  EXPECT_EQ(StringUtil::trim(" a b "), "ab");
  EXPECT_EQ(StringUtil::trim("\ta\n"), "\ta\n");
  EXPECT_EQ(StringUtil::trim(std::nullopt), "");
}

TEST(StringUtil, SplitsAtPatternMatchesDroppingOneByte) {
  struct Case {
    const char* text;
    const char* separator;
    Pieces pieces;
  };
  // Only the first byte of a match is dropped and the search resumes right after it, so "::" in
  // "a::b" leaves ":b", and "." cuts "ab" twice, giving three empty pieces.
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},       {"a::b", "::", {"a", ":b"}}, {"ab", ".", {"", "", ""}},
      {"a1b22c", "%d", {"a", "b", "", "c"}}, {"abc", ",", {"abc"}},       {"", ",", {""}},
      {",a,", ",", {"", "a", ""}},           {"a,b", "^,", {"a,b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringUtil::split(c.text, c.separator), c.pieces) << c.text << " at " << c.separator;
    EXPECT_EQ(StringUtil::separateStirng(c.text, c.separator), c.pieces);
  }
}

TEST(StringUtil, RefusesASeparatorThatMatchesNothingInsteadOfLoopingForever) {
  // ",*" already matches zero bytes at the "a", so cutting there would make no progress through
  // the text.
  EXPECT_THROW(StringUtil::split("a,b", ",*"), StringUtilError);
  EXPECT_THROW(StringUtil::split("abc", ""), StringUtilError);
}

TEST(StringUtil, RemovesHtmlTags) {
  // An unclosed "<" drops the rest of the text, while a ">" without an opener is dropped alone.
  const std::pair<const char*, const char*> cases[] = {
      {"a<b>c</b>d", "acd"}, {"a>b", "ab"}, {"a<b", "a"}, {"<<x>y", "y"}, {"plain", "plain"},
  };
  for (const auto& [text, out] : cases) EXPECT_EQ(StringUtil::removeHtmlTag(text), out) << text;
}

TEST(StringUtil, CutsTextIntoSingleBytes) {
  // C3 A9 is one character in UTF-8 but still gives two pieces.
  EXPECT_EQ(StringUtil::getCharFromString("\xC3\xA9x"), (Pieces{"\xC3", "\xA9", "x"}));
  EXPECT_TRUE(StringUtil::getCharFromString("").empty());
}

TEST(StringUtil, BuildsRecordsFromJsonObjects) {
  // Null members vanish from objects, nested ones included, but a null array element keeps its
  // slot, so "l" still has two entries: an emptied object and a null.
  auto r =
      StringUtil::jsonToTable(R"({"a":1,"gone":null,"n":{"s":"x","t":true,"z":null},"l":[{"k":null},null]})");
  EXPECT_EQ(r.count("gone"), 0u);
  EXPECT_EQ(r.at("a"), JsonValue{std::int64_t{1}});
  const auto& nested = r.at("n").asObject();
  EXPECT_EQ(nested.at("s"), JsonValue{std::string("x")});
  EXPECT_EQ(nested.at("t"), JsonValue{true});
  EXPECT_EQ(nested.count("z"), 0u);
  const auto& list = r.at("l").asArray();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].asObject().empty());
  EXPECT_TRUE(list[1].isNull());
}

TEST(StringUtil, KeepsIntegersAndFloatsApart) {
  // Integers that fit 64 bits come back exactly; anything written with a
  // fraction or an exponent, or too large for 64 bits, stays a float.
  auto r = StringUtil::jsonToTable(
      R"({"big":1234567890123456789,"min":-9223372036854775808,"max":9223372036854775807,)"
      R"("f":12.0,"e":1e3,"over":18446744073709551615,"neg":-3})");
  const std::pair<const char*, JsonValue> cases[] = {
      {"big", JsonValue{std::int64_t{1234567890123456789}}},
      {"min", JsonValue{std::numeric_limits<std::int64_t>::min()}},
      {"max", JsonValue{std::numeric_limits<std::int64_t>::max()}},
      {"f", JsonValue{12.0}},
      {"e", JsonValue{1000.0}},
      {"over", JsonValue{18446744073709551615.0}},
      {"neg", JsonValue{std::int64_t{-3}}},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(r.at(name), want) << name;
}

TEST(StringUtil, RefusesTextThatIsNoJsonObject) {
  // Nesting far beyond any real record is refused instead of being walked.
  std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // "[1,2]" is valid JSON but not an object, and the byte FF never occurs in valid UTF-8. c_str()
  // keeps the braced list to one element type, which the loop needs to deduce it.
  for (const std::string text :
       {"not json", "[1,2]", "{\"a\":1} trailing", "", "{\"a\":}", "{\"s\":\"\xFF\"}", deep.c_str()}) {
    try {
      StringUtil::jsonToTable(text);
      ADD_FAILURE() << text.substr(0, 40);
    } catch (const StringUtilError& e) {
      EXPECT_EQ(std::string(e.what()), "no json" + text);
    }
  }
}

}  // namespace
}  // namespace preflight
