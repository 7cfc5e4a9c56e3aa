// The C++ pattern matcher against the real script host: the same subjects and
// patterns through string.find / string.match / string.gmatch and LuaPattern.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <random>

#include "util/LuaPattern.h"

namespace preflight {
namespace {

// What one call gave, written as text so both sides compare as one string:
// "error: <message>", "nil", or the results separated by "|" (positions as #n).
std::string describe(const std::vector<PatternCapture>& values) {
  // A find of "o w" in "hello world" becomes "#5|#7". The # keeps a position apart from a captured
  // digit text, so 5 and "5" cannot be taken for each other.
  std::string out;
  for (const auto& v : values) {
    if (!out.empty()) out += "|";
    out += v.position ? "#" + std::to_string(*v.position) : v.text;
  }
  return out;
}

// Holds a Lua state with three helper functions, one for each string function under comparison.
// The public methods push a helper and its arguments, and result runs it and fetches the text.
class LuaSide {
 public:
  // The helpers call the string functions through pcall, so a malformed pattern comes back as an
  // "error: " text that can be compared. After pcall the first packed value is its success flag,
  // which is why the results are unpacked from 2. The packed count r.n is used as the end so that
  // no value is lost.
  LuaSide() : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    // gmatch's results gathered into one text per match, matches joined by "/".
    const char* helpers = R"lua(
      local function show(...)
        local out = {}
        for i = 1, select("#", ...) do
          local v = select(i, ...)
          out[#out + 1] = math.type(v) == "integer" and ("#" .. v) or tostring(v)
        end
        return table.concat(out, "|")
      end
      function findText(s, p, init, plain)
        local r = table.pack(pcall(string.find, s, p, init, plain))
        if not r[1] then return "error: " .. r[2] end
        if r[2] == nil then return "nil" end
        return show(table.unpack(r, 2, r.n))
      end
      function matchText(s, p, init)
        local r = table.pack(pcall(string.match, s, p, init))
        if not r[1] then return "error: " .. r[2] end
        if r[2] == nil then return "nil" end
        return show(table.unpack(r, 2, r.n))
      end
      function gmatchText(s, p)
        local ok, result = pcall(function()
          local all, next = {}, string.gmatch(s, p)
          while true do
            local r = table.pack(next())
            if r[1] == nil then break end
            all[#all + 1] = show(table.unpack(r, 1, r.n))
          end
          return table.concat(all, "/")
        end)
        -- The iterator's error carries the calling line; the matcher's message follows it.
        if not ok then return "error: " .. result:gsub("^%[string [^%]]*%]:%d+: ", "") end
        return result
      end
    )lua";
    // A mistake in the helper text is reported here, before it could show up as a puzzling
    // mismatch in each case.
    if (luaL_dostring(L_, helpers) != LUA_OK) ADD_FAILURE() << lua_tostring(L_, -1);
  }
  ~LuaSide() { lua_close(L_); }

  std::string find(const std::string& s, const std::string& p, long long init, bool plain) {
    lua_getglobal(L_, "findText");
    // Pushed with their lengths, so zero bytes inside a subject or pattern reach Lua instead of
    // ending the string.
    lua_pushlstring(L_, s.data(), s.size());
    lua_pushlstring(L_, p.data(), p.size());
    lua_pushinteger(L_, init);
    lua_pushboolean(L_, plain);
    // The number must equal the arguments pushed after the function, or lua_pcall would take the
    // wrong stack slot for the function.
    return result(4);
  }
  std::string match(const std::string& s, const std::string& p, long long init) {
    lua_getglobal(L_, "matchText");
    lua_pushlstring(L_, s.data(), s.size());
    lua_pushlstring(L_, p.data(), p.size());
    lua_pushinteger(L_, init);
    return result(3);
  }
  std::string gmatch(const std::string& s, const std::string& p) {
    lua_getglobal(L_, "gmatchText");
    lua_pushlstring(L_, s.data(), s.size());
    lua_pushlstring(L_, p.data(), p.size());
    return result(2);
  }

 private:
  std::string result(int nargs) {
    // Matcher errors were already caught inside the helper, so this marks a fault of the helper
    // itself. The C++ side never produces this text, so the comparison fails visibly.
    if (lua_pcall(L_, nargs, 1, 0) != LUA_OK) return std::string("helper failed: ") + lua_tostring(L_, -1);
    size_t len = 0;
    const char* s = lua_tolstring(L_, -1, &len);
    // Copied before the pop, since Lua may free the string once it is off the stack.
    std::string out(s, len);
    lua_pop(L_, 1);
    return out;
  }
  lua_State* L_;
};

std::string cxxFind(const std::string& s, const std::string& p, long long init, bool plain) {
  try {
    auto m = LuaPattern::search(s, p, init, plain);
    if (!m) return "nil";
    // string.find returns the start and end ahead of the captures, so the two positions go in
    // front here.
    std::vector<PatternCapture> values = {{"", m->start}, {"", m->end}};
    values.insert(values.end(), m->captures.begin(), m->captures.end());
    return describe(values);
  } catch (const PatternError& e) {
    return std::string("error: ") + e.what();
  }
}

std::string cxxMatch(const std::string& s, const std::string& p, long long init) {
  try {
    // Building the pattern and matching are in one try block, so it makes no difference which of
    // them rejects a malformed pattern.
    auto m = LuaPattern(p).match(s, init);
    return m ? describe(*m) : "nil";
  } catch (const PatternError& e) {
    return std::string("error: ") + e.what();
  }
}

std::string cxxGmatch(const std::string& s, const std::string& p) {
  try {
    std::string out;
    // Whether a separator is due cannot be read from out, because an empty match adds no text. The
    // empty pattern on "abc" matches four times and must give "///".
    bool first = true;
    for (const auto& m : LuaPattern(p).gmatch(s)) {
      std::vector<PatternCapture> values = m.captures;
      // Without captures Lua's iterator yields the whole match. Positions count from 1 and the end
      // is included: "l+" in "hello" has start 3 and end 4, so substr(2, 2) gives "ll". An empty
      // match ends one before its start and gives length 0.
      if (values.empty()) values.push_back({s.substr(m.start - 1, m.end + 1 - m.start), std::nullopt});
      if (!first) out += "/";
      first = false;
      out += describe(values);
    }
    return out;
  } catch (const PatternError& e) {
    return std::string("error: ") + e.what();
  }
}

// The start position counts from 1, or back from the end when negative. The plain flag has a
// meaning for find alone.
struct Case {
  std::string subject;
  std::string pattern;
  long long init = 1;
  bool plain = false;
};

const std::vector<Case>& tableCases() {
  // Besides ordinary patterns the rows probe the start position. In "abcabc", -2 begins at 5,
  // while -100 and 0 both begin at 1. The empty pattern still matches "abc" at 4, just past the
  // end, but not at 5. An anchor holds at the start position, so "^a" from 2 matches the second
  // letter of "aaa". Unclosed sets and captures, a lone % at the end and references to missing
  // captures are there for their error messages.
  static const std::vector<Case> cases = {
      {"hello world", "o w"},
      {"hello", "l+"},
      {"a.b", "."},
      {"a.b", "%."},
      {"a.b", ".", 1, true},
      {"x.png.jpg", ".jpg"},
      {"myswf.swf", ".swf"},
      {"a/b.png?v=2", ".png"},
      {"abc", ""},
      {"abc", "", 4},
      {"abc", "", 5},
      {"abcabc", "b", -2},
      {"abcabc", "b", -100},
      {"abcabc", "b", 0},
      {"aaa", "^a", 2},
      {"abc$", "c$"},
      {"a$b", "$b"},
      {"a^b", "a^b"},
      {"key = 42", "(%w+)%s*=%s*(%d+)"},
      {"  key=12;", "(%a+)=()(%d*)"},
      {"AbC dE", "%u%l*"},
      {"ab-c_d", "[%w_-]+"},
      {"zz]x", "[]]"},
      {"a]b", "[^]]+"},
      {"f00d", "[a-f]%x+"},
      {"<a><b>", "<.->"},
      {"<a><b>", "<.*>"},
      {"colour", "colou?r"},
      {"f(a(b)c)d", "%b()"},
      {"THE (quick) fox", "%f[%a]%a+", 5},
      {"\t\n x", "%c+"},
      {"a,b;c", "%p"},
      {"a::b", "::"},
      {"a::b", "::", 1, true},
      {"say 'it' now", "(['\"])(.-)%1"},
      {"1.2.3", "%d+%.%d+"},
      {"caf\xC3\xA9", "[\x80-\xFF]+"},
      {"x = [[y]]", "%[%[(.-)%]%]"},
      {"aaa", "a-b"},
      {"aaab", "a-b"},
      {"", "x*"},
      {"", "^$"},
      {"abc", "()"},
      {"abc", "abc%"},
      {"abc", "[abc"},
      {"abc", "(a"},
      {"abc", "%a)"},
      {"abc", "%1"},
      {"abc", "(a)%2"},
      {"abc", "%fa"},
      {"abc", "%b("},
      {"a-b", "a%-b"},
      {"a+b", "a+b"},
      {"a+b", "a%+b"},
      {"x[1]", "[%[%]]"},
      {"%d", "%%d"},
      {"abc", "[%a-z]+"},
      {"a-z", "[a%-z]+"},
      {"hello", "(h)(e)(l)(l)(o)"},
      {"2024-01-02", "^(%d%d%d%d)-(%d%d)-(%d%d)$"},
      {"a\0b", "%z"},
      {std::string("a\0b", 3), "\0"},
      {std::string("a\0b", 3), "[\0]"},
      {"ab", "[a-]"},
      {"-", "[a-]"},
  };
  return cases;
}

TEST(LuaPatternCrossCheck, TableOfCasesAgreesWithTheScriptHost) {
  LuaSide lua;
  for (const auto& c : tableCases()) {
    SCOPED_TRACE("subject '" + c.subject + "' pattern '" + c.pattern + "' init " + std::to_string(c.init));
    EXPECT_EQ(cxxFind(c.subject, c.pattern, c.init, c.plain),
              lua.find(c.subject, c.pattern, c.init, c.plain));
    // Match and gmatch have no plain mode, so running a plain row through them would test a
    // different question. Gmatch also takes no start position here and goes through the whole
    // subject.
    if (!c.plain) {
      EXPECT_EQ(cxxMatch(c.subject, c.pattern, c.init), lua.match(c.subject, c.pattern, c.init));
      EXPECT_EQ(cxxGmatch(c.subject, c.pattern), lua.gmatch(c.subject, c.pattern));
    }
  }
}

// Patterns put together from tokens at random, many of them malformed: every
// answer, error messages included, must be the script host's.
TEST(LuaPatternCrossCheck, RandomPatternsAgreeWithTheScriptHost) {
  // Complete items stand beside loose pieces such as "(", "[" and "%". Joined at random, "[" then
  // "a" is an unclosed set, while "[", "a" and "]" form a valid one.
  const std::vector<std::string> tokens = {
      "a",  "b",  " ",    ".",    "%a",    "%d",    "%s",   "%w",     "%p", "%A", "%S",
      "%.", "%%", "[ab]", "[^a]", "[a-c]", "[%d.]", "*",    "+",      "-",  "?",  "^",
      "$",  "(",  ")",    "()",   "%1",    "%2",    "%b()", "%f[%w]", "]",  "[",  "%"};
  // Many of these characters are special in patterns, so that escaped items and sets have
  // something to match.
  const std::string alphabet = "ab c.1(-)%]^$";
  // The fixed seed repeats the same run with the same standard library. The distributions may
  // differ between libraries, so the trace below, not the case number, identifies a failing input.
  // An extra draw inside the loop changes all the cases after it.
  std::mt19937 rng(20240101);
  // One state serves all the cases, because the helpers keep nothing from one call to the next.
  LuaSide lua;
  for (int i = 0; i < 4000; ++i) {
    std::string pattern, subject;
    int n = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int k = 0; k < n; ++k) pattern += tokens[rng() % tokens.size()];
    int len = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int k = 0; k < len; ++k) subject += alphabet[rng() % alphabet.size()];
    // Reaches in front of, into and beyond short subjects: with two characters, 4 lies past the
    // last allowed start of 3 and both sides must say nil.
    long long init = std::uniform_int_distribution<int>(-3, 4)(rng);
    SCOPED_TRACE("subject '" + subject + "' pattern '" + pattern + "' init " + std::to_string(init));
    // Stops at the first difference, unlike the table test, so that one fault does not print
    // thousands of failures. Find already compares positions and captures, so match is not run
    // separately.
    ASSERT_EQ(cxxFind(subject, pattern, init, false), lua.find(subject, pattern, init, false));
    ASSERT_EQ(cxxGmatch(subject, pattern), lua.gmatch(subject, pattern));
  }
}

}  // namespace
}  // namespace preflight
