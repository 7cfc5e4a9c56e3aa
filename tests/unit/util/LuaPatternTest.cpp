/*
 * Runs LuaPattern over fixed subjects and checks that it finds, captures and refuses what Lua's
 * own string patterns would. Positions count bytes from 1 and ends are inclusive, so an empty
 * match ends one before its start. The static search takes the start and plain options, while
 * find, match and gmatch run on a constructed pattern. No test shares state with another.
 */
#include <gtest/gtest.h>

#include "util/LuaPattern.h"

namespace preflight {
namespace {

struct FindCase {
  const char* subject;
  const char* pattern;
  // Counted from 1; a negative value counts back from the end, so -2 in the six bytes of "abcabc"
  // starts at 5, while 0 and -100 both start at 1.
  long long init;
  bool plain;
  // Holds nullopt for no match. An empty pattern at init 4 in "abc" gives 4 and 3; init 5 is past
  // that last valid start and finds nothing.
  std::optional<std::pair<std::size_t, std::size_t>> expected;  // start, end
};

TEST(LuaPattern, FindsWhereTheScriptHostFinds) {
  const FindCase cases[] = {
      {"hello world", "o w", 1, false, {{5, 7}}},
      {"hello", "l+", 1, false, {{3, 4}}},
      {"hello", "xl*", 1, false, std::nullopt},
      {"a.b", ".", 1, false, {{1, 1}}},
      {"a.b", "%.", 1, false, {{2, 2}}},
      {"a.b", ".", 1, true, {{2, 2}}},
      {"x.png.jpg", ".jpg", 1, false, {{6, 9}}},
      {"photojpg", ".jpg", 1, false, {{5, 8}}},
      {"abc", "", 1, false, {{1, 0}}},
      {"abc", "", 4, false, {{4, 3}}},
      {"abc", "", 5, false, std::nullopt},
      {"abcabc", "b", -2, false, {{5, 5}}},
      {"abcabc", "b", -100, false, {{2, 2}}},
      {"abcabc", "b", 0, false, {{2, 2}}},
      {"aaa", "^a", 2, false, {{2, 2}}},
      {"baa", "^a", 1, false, std::nullopt},
      {"abc", "c$", 1, false, {{3, 3}}},
      {"abc$", "c$", 1, false, std::nullopt},
      {"a$b", "$b", 1, false, {{2, 3}}},
      {"key = 42", "%s*=%s*", 1, false, {{4, 6}}},
      {"x9y", "%d", 1, false, {{2, 2}}},
      {"12ab", "%D+", 1, false, {{3, 4}}},
      {"AbC", "%l", 1, false, {{2, 2}}},
      {"ab-c", "[%w-]+", 1, false, {{1, 4}}},
      {"zz]x", "[]]", 1, false, {{3, 3}}},
      {"abc", "[^ab]", 1, false, {{3, 3}}},
      {"f00d", "[a-f]%x+", 1, false, {{1, 4}}},
      {"<a><b>", "<.->", 1, false, {{1, 3}}},
      {"<a><b>", "<.*>", 1, false, {{1, 6}}},
      {"color colour", "colou?r", 2, false, {{7, 12}}},
      {"f(a(b)c)d", "%b()", 1, false, {{2, 8}}},
      {"THE (quick) fox", "%f[%a]%a+", 5, false, {{6, 10}}},
      {"\tx", "%c", 1, false, {{1, 1}}},
      {"a,b", "%p", 1, false, {{2, 2}}},
  };
  for (const auto& c : cases) {
    auto m = LuaPattern::search(c.subject, c.pattern, c.init, c.plain);
    SCOPED_TRACE(std::string(c.subject) + " / " + c.pattern);
    // Leaves the test on a mismatch, so c.expected is dereferenced below only when it holds a
    // value.
    ASSERT_EQ(m.has_value(), c.expected.has_value());
    if (m) {
      EXPECT_EQ(m->start, c.expected->first);
      EXPECT_EQ(m->end, c.expected->second);
    }
  }
}

TEST(LuaPattern, ReturnsCapturesAndPositions) {
  // "key" lies at 3 to 5 and "=" at 6, so "()" records position 7 instead of text, and the digits
  // fill 7 to 8.
  auto m = LuaPattern("(%a+)=()(%d*)").find("  key=12;");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 3u);
  EXPECT_EQ(m->end, 8u);
  ASSERT_EQ(m->captures.size(), 3u);
  EXPECT_EQ(m->captures[0].text, "key");
  EXPECT_EQ(m->captures[1].position, 7u);
  EXPECT_EQ(m->captures[2].text, "12");

  auto whole = LuaPattern("%d+").match("ab123c");
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, (std::vector<PatternCapture>{{"123", std::nullopt}}));

  // %1 must repeat the quote captured first, so the double quote inside the single-quoted text
  // does not end the lazy ".-".
  auto back = LuaPattern("([\"'])(.-)%1").match("say 'it\"s' now");
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[1].text, "it\"s");
}

TEST(LuaPattern, IteratesWithoutRepeatingAnEmptyMatch) {
  auto words = LuaPattern("%a+").gmatch("one two  three");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[2].start, 10u);
  EXPECT_EQ(words[2].end, 14u);

  // "a*" on "baa": empty at 1, "aa" at 2-3, then no empty match at the end of "aa".
  auto runs = LuaPattern("a*").gmatch("baa");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].end, 0u);
  EXPECT_EQ(runs[1].start, 2u);
  EXPECT_EQ(runs[1].end, 3u);

  // In iteration "^" is an ordinary byte.
  EXPECT_EQ(LuaPattern("^a").gmatch("^a a").size(), 1u);
}

TEST(LuaPattern, MatchesAnEmptySubjectWithoutStorage) {
  // A default string_view has no data pointer; it is still the empty text.
  for (const char* pattern : {"a*", "()", "$"}) {
    SCOPED_TRACE(pattern);
    LuaPattern lp(pattern);
    auto found = lp.find(std::string_view());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 1u);
    EXPECT_EQ(found->end, 0u);
    EXPECT_TRUE(lp.match(std::string_view()));
    EXPECT_EQ(lp.gmatch(std::string_view()).size(), 1u);
  }
}

TEST(LuaPattern, RefusesMalformedPatternsWithTheHostsMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc%", "malformed pattern (ends with '%')"},
      {"[abc", "malformed pattern (missing ']')"},
      {"(a", "unfinished capture"},
      {"%a)", "invalid pattern capture"},
      {"%1", "invalid capture index %1"},
      {"%fa", "missing '[' after '%f' in pattern"},
      {"%b(", "malformed pattern (missing arguments to '%b')"},
  };
  for (const auto& [pattern, message] : cases) {
    try {
      // Either the constructor or find may throw here. The subject starts with "abc" so that the
      // valid items ahead of a fault can match, such as %a before the parenthesis in "%a)".
      LuaPattern(pattern).find("abc(");
      ADD_FAILURE() << pattern << " was accepted";
    } catch (const PatternError& e) {
      EXPECT_STREQ(e.what(), message) << pattern;
    }
  }
}

TEST(LuaPattern, RefusesPatternsTooDeepForTheMatcher) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "a?";
  // Each of the 300 optional items has an "a" to take, so a matcher that recurses per item would
  // go 300 levels deep.
  EXPECT_THROW(LuaPattern(deep).find(std::string(300, 'a')), PatternError);
  std::string captures;
  // 33 captures is one more than Lua's usual limit of 32.
  for (int i = 0; i < 33; ++i) captures += "()";
  EXPECT_THROW(LuaPattern(captures).find("x"), PatternError);
}

}  // namespace
}  // namespace preflight
