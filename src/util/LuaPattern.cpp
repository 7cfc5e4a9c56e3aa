/*
 * Matches byte strings against the script host's patterns by backtracking. The public calls turn
 * init into a 1-based start and try one offset after another. Each try resets the Matcher and
 * calls its match(), which walks pattern and subject together and recurses where a choice may have
 * to be undone. A null result means no match at that offset, any other is the end of the match,
 * and a malformed pattern throws. Captures collect in the Matcher during a try and are copied out
 * as strings before the next reset.
 */
#include "util/LuaPattern.h"

#include <cstring>

namespace preflight {
namespace {

constexpr int kMaxCaptures = 32;
// Nesting of the backtracking matcher; deeper patterns are refused rather than
// allowed to exhaust the stack.
constexpr int kMaxDepth = 200;
// Both markers are negative so that they can share Capture::len with real lengths, which are zero
// or more.
constexpr std::ptrdiff_t kUnfinished = -1;
constexpr std::ptrdiff_t kPositionCapture = -2;
constexpr char kEscape = '%';
// ")" and "]" are not listed, so search() looks for "a)" as plain text, while match() and gmatch()
// hand it to the matcher.
constexpr const char* kSpecials = "^$*+?.([%-";

// Character classes of the "C" locale, independent of the process locale.
bool isLower(unsigned c) { return c >= 'a' && c <= 'z'; }
bool isUpper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool isAlpha(unsigned c) { return isLower(c) || isUpper(c); }
bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool isSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isControl(unsigned c) { return c < 32 || c == 127; }
bool isGraph(unsigned c) { return c > 32 && c < 127; }
bool isPunct(unsigned c) { return isGraph(c) && !isAlpha(c) && !isDigit(c); }
bool isHex(unsigned c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned toLower(unsigned c) { return isUpper(c) ? c + ('a' - 'A') : c; }

// Whether c belongs to the class letter (lower case); nullopt when the letter
// names no class and so stands for itself.
std::optional<bool> inClass(unsigned c, unsigned letter) {
  switch (letter) {
    case 'a':
      return isAlpha(c);
    case 'c':
      return isControl(c);
    case 'd':
      return isDigit(c);
    case 'g':
      return isGraph(c);
    case 'l':
      return isLower(c);
    case 'p':
      return isPunct(c);
    case 's':
      return isSpace(c);
    case 'u':
      return isUpper(c);
    case 'w':
      return isAlpha(c) || isDigit(c);
    case 'x':
      return isHex(c);
    default:
      return std::nullopt;
  }
}

// An upper-case letter inverts the lower-case class: "7" is in %d, so %D refuses it. A letter
// without a class is compared as written, so %Z matches only "Z". Bytes above 127 are in no class
// and therefore match every complement.
bool matchClass(unsigned c, unsigned cl) {
  auto member = inClass(c, toLower(cl));
  if (!member) return cl == c;
  return isUpper(cl) ? !*member : *member;
}

struct Capture {
  const char* init;
  std::ptrdiff_t len;
};

// One attempt at matching; the pattern is walked by pointer, the subject too.
class Matcher {
 public:
  Matcher(std::string_view subject, const char* pEnd)
      : srcInit_(subject.data()), srcEnd_(subject.data() + subject.size()), pEnd_(pEnd) {}

  // A successful match() leaves level_ at the number of captures it opened, so the next try must
  // start from zero again.
  void reset() {
    level_ = 0;
    depth_ = kMaxDepth;
  }
  const char* match(const char* s, const char* p);

  // What a pattern without captures gives: nothing (find) or the whole match
  // (match, gmatch).
  enum class WithoutCaptures { Nothing, WholeMatch };
  std::vector<PatternCapture> captures(const char* s, const char* e, WithoutCaptures without) const {
    int n = (level_ == 0 && without == WithoutCaptures::WholeMatch) ? 1 : level_;
    std::vector<PatternCapture> out;
    for (int i = 0; i < n; ++i) out.push_back(capture(i, s, e));
    return out;
  }

 private:
  PatternCapture capture(int i, const char* s, const char* e) const {
    if (i >= level_) return {std::string(s, e), std::nullopt};  // the whole match
    const Capture& c = capture_[i];
    // An unclosed "(" can get this far: "(a" on "a" reaches the end of the pattern and matches
    // with its capture still open.
    if (c.len == kUnfinished) throw PatternError("unfinished capture");
    if (c.len == kPositionCapture) return {"", static_cast<std::size_t>(c.init - srcInit_) + 1};
    return {std::string(c.init, static_cast<std::size_t>(c.len)), std::nullopt};
  }

  const char* classEnd(const char* p) const {
    char c = *p++;
    if (c == kEscape) {
      if (p == pEnd_) throw PatternError("malformed pattern (ends with '%')");
      return p + 1;
    }
    if (c == '[') {
      if (p != pEnd_ && *p == '^') p++;
      // The first byte of a set is taken as a member even when it is "]".
      do {
        if (p == pEnd_) throw PatternError("malformed pattern (missing ']')");
        // The byte after "%" is skipped so that "%]" does not close the set. At the end of the
        // pattern the loop condition goes round once more, to the throw above.
        if (*(p++) == kEscape && p < pEnd_) p++;
      } while (p == pEnd_ || *p != ']');
      return p + 1;
    }
    return p;
  }

  // p points at "[", ec at the closing "]".
  static bool matchSet(unsigned c, const char* p, const char* ec) {
    bool member = true;
    if (p[1] == '^') {
      member = false;
      p++;
    }
    while (++p < ec) {
      if (*p == kEscape) {
        p++;
        if (matchClass(c, static_cast<unsigned char>(*p))) return member;
      } else if (p[1] == '-' && p + 2 < ec) {
        // A range needs a byte after "-" before the closing bracket: [a-c] moves p from "a" to "c"
        // and compares with both, while in [a-] the "-" is an ordinary member.
        p += 2;
        if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p)) return member;
      } else if (static_cast<unsigned char>(*p) == c) {
        return member;
      }
    }
    return !member;
  }

  bool singleMatch(const char* s, const char* p, const char* ep) const {
    if (s >= srcEnd_) return false;
    unsigned c = static_cast<unsigned char>(*s);
    switch (*p) {
      case '.':
        return true;
      case kEscape:
        return matchClass(c, static_cast<unsigned char>(p[1]));
      case '[':
        return matchSet(c, p, ep - 1);
      default:
        return static_cast<unsigned char>(*p) == c;
    }
  }

  // p points at the two bytes after %b. With %b() on "((a)b)" the depth goes 1, 2, 1, 0, and the
  // result is the place after the last ")".
  const char* matchBalance(const char* s, const char* p) const {
    if (p + 1 >= pEnd_) throw PatternError("malformed pattern (missing arguments to '%b')");
    if (s >= srcEnd_ || *s != *p) return nullptr;
    char open = *p, close = p[1];
    int depth = 1;
    while (++s < srcEnd_) {
      if (*s == close) {
        if (--depth == 0) return s + 1;
      } else if (*s == open) {
        depth++;
      }
    }
    return nullptr;
  }

  // Greedy repeat: takes as many bytes as fit, then gives them back one at a time until the rest
  // of the pattern matches. For "a*a" on "aaa", i = 3 leaves nothing for the last "a" and i = 2
  // succeeds. ep + 1 skips the quantifier.
  const char* maxExpand(const char* s, const char* p, const char* ep) {
    std::ptrdiff_t i = 0;
    while (singleMatch(s + i, p, ep)) i++;
    for (; i >= 0; --i) {
      if (const char* res = match(s + i, ep + 1)) return res;
    }
    return nullptr;
  }

  // Lazy repeat: tries the rest of the pattern first and takes another byte only when that fails,
  // so "<.->" on "<a><b>" stops after "<a>".
  const char* minExpand(const char* s, const char* p, const char* ep) {
    for (;;) {
      if (const char* res = match(s, ep + 1)) return res;
      if (!singleMatch(s, p, ep)) return nullptr;
      s++;
    }
  }

  // The rest of the pattern is matched inside this call, so that a failure takes the capture back
  // before the caller tries another way.
  const char* startCapture(const char* s, const char* p, std::ptrdiff_t what) {
    if (level_ >= kMaxCaptures) throw PatternError("too many captures");
    capture_[level_] = {s, what};
    level_++;
    const char* res = match(s, p);
    if (!res) level_--;
    return res;
  }

  // Closes the innermost open capture. When the rest fails it is opened again, since a later try
  // may close it at another place.
  const char* endCapture(const char* s, const char* p) {
    int l = openCapture();
    capture_[l].len = s - capture_[l].init;
    const char* res = match(s, p);
    if (!res) capture_[l].len = kUnfinished;
    return res;
  }

  int openCapture() const {
    for (int l = level_ - 1; l >= 0; --l) {
      if (capture_[l].len == kUnfinished) return l;
    }
    throw PatternError("invalid pattern capture");
  }

  // %1 is index 0. The capture must already be closed, so reaching the %1 in "(a%1)" throws; %0
  // gives index -1 and throws too.
  const char* backReference(const char* s, char digit) const {
    int l = digit - '1';
    if (l < 0 || l >= level_ || capture_[l].len == kUnfinished) {
      throw PatternError("invalid capture index %" + std::to_string(l + 1));
    }
    std::ptrdiff_t len = capture_[l].len;
    if (len < 0) return nullptr;  // a position capture matches no text
    if (len == 0) return s;
    if (srcEnd_ - s >= len && std::memcmp(capture_[l].init, s, static_cast<std::size_t>(len)) == 0) {
      return s + len;
    }
    return nullptr;
  }

  // Consumes no subject byte: it tests the border between s[-1] and *s, taking 0 for the byte
  // beyond either end. %f[%w] holds at the start of "hi" because 0 is not in %w and "h" is. On
  // success p, a reference, moves past the set.
  const char* frontier(const char* s, const char*& p) const {
    p += 2;
    if (p == pEnd_ || *p != '[') throw PatternError("missing '[' after '%f' in pattern");
    const char* ep = classEnd(p);
    unsigned prev = s == srcInit_ ? 0 : static_cast<unsigned char>(s[-1]);
    unsigned cur = s < srcEnd_ ? static_cast<unsigned char>(*s) : 0;
    if (!matchSet(prev, p, ep - 1) && matchSet(cur, p, ep - 1)) {
      p = ep;
      return s;
    }
    return nullptr;
  }

  const char* srcInit_;
  const char* srcEnd_;
  const char* pEnd_;
  int level_ = 0;
  int depth_ = kMaxDepth;
  Capture capture_[kMaxCaptures] = {};
};

// Returns the end of the match of everything from p on, or null. Items without a quantifier stay
// in the loop and cost no depth. Captures and repeats recurse with the rest of the pattern, so
// their result is already final and the loop is left.
const char* Matcher::match(const char* s, const char* p) {
  if (depth_-- == 0) throw PatternError("pattern too complex");
  while (s && p != pEnd_) {
    char pc = *p;
    if (pc == '(') {
      if (p + 1 != pEnd_ && p[1] == ')') {
        s = startCapture(s, p + 2, kPositionCapture);
      } else {
        s = startCapture(s, p + 1, kUnfinished);
      }
      break;
    }
    if (pc == ')') {
      s = endCapture(s, p + 1);
      break;
    }
    if (pc == '$' && p + 1 == pEnd_) {
      if (s != srcEnd_) s = nullptr;
      break;
    }
    if (pc == kEscape && p + 1 != pEnd_) {
      char next = p[1];
      if (next == 'b') {
        s = matchBalance(s, p + 2);
        if (s) p += 4;
        continue;
      }
      if (next == 'f') {
        s = frontier(s, p);
        continue;
      }
      if (isDigit(static_cast<unsigned char>(next))) {
        s = backReference(s, next);
        if (s) p += 2;
        continue;
      }
    }
    // A single item, with an optional quantifier after it.
    const char* ep = classEnd(p);
    char q = ep != pEnd_ ? *ep : '\0';
    if (!singleMatch(s, p, ep)) {
      if (q == '*' || q == '?' || q == '-') {
        p = ep + 1;  // the item may match nothing
        continue;
      }
      s = nullptr;
      break;
    }
    // Tries with the byte taken, then goes on in this loop without it: "a?a" on "a" fails the
    // first way and matches the second.
    if (q == '?') {
      if (const char* res = match(s + 1, ep + 1)) {
        s = res;
        break;
      }
      p = ep + 1;
      continue;
    }
    if (q == '+') {
      s = maxExpand(s + 1, p, ep);
      break;
    }
    if (q == '*') {
      s = maxExpand(s, p, ep);
      break;
    }
    if (q == '-') {
      s = minExpand(s, p, ep);
      break;
    }
    s++;
    p = ep;
  }
  // Each way out of the loop except a throw passes here, so depth_ reflects only the calls still
  // running.
  depth_++;
  return s;
}

// The result is at least 1, so callers can subtract 1. For length 5, -2 gives 4 and -9 gives 1. A
// positive init is not capped here; callers compare it with the length.
std::size_t startIndex(long long init, std::size_t len) {
  if (init > 0) return static_cast<std::size_t>(init);
  if (init == 0) return 1;
  if (init < -static_cast<long long>(len)) return 1;
  return static_cast<std::size_t>(static_cast<long long>(len) + init + 1);
}

bool hasSpecials(std::string_view p) { return p.find_first_of(kSpecials) != std::string_view::npos; }

// Converts a 0-based offset to 1-based inclusive positions: "bc" in "abc" is found at offset 1 and
// gives 2 and 3. An empty pattern gives end = start - 1.
std::optional<PatternMatch> plainFind(std::string_view s, std::string_view p, std::size_t init) {
  std::size_t at = s.find(p, init - 1);
  if (at == std::string_view::npos) return std::nullopt;
  return PatternMatch{at + 1, at + p.size(), {}};
}

std::optional<PatternMatch> patternFind(std::string_view s, std::string_view pattern, std::size_t init) {
  const char* p = pattern.data();
  const char* pEnd = p + pattern.size();
  bool anchor = p != pEnd && *p == '^';
  if (anchor) p++;
  Matcher m(s, pEnd);
  for (std::size_t i = init - 1; i <= s.size(); ++i) {
    m.reset();
    const char* s1 = s.data() + i;
    if (const char* e = m.match(s1, p)) {
      return PatternMatch{i + 1, static_cast<std::size_t>(e - s.data()),
                          m.captures(s1, e, Matcher::WithoutCaptures::Nothing)};
    }
    // An anchored pattern may match only at the starting offset, so one failure is final.
    if (anchor) break;
  }
  return std::nullopt;
}

// The matcher tells "no match" by a null end, so an empty subject without
// storage is given some: it still matches an empty pattern at position 1.
std::string_view withStorage(std::string_view s) { return s.data() ? s : std::string_view(""); }

}  // namespace

std::optional<PatternMatch> LuaPattern::search(std::string_view subject, std::string_view pattern,
                                               long long init, bool plain) {
  subject = withStorage(subject);
  std::size_t start = startIndex(init, subject.size());
  if (start > subject.size() + 1) return std::nullopt;
  if (plain || !hasSpecials(pattern)) return plainFind(subject, pattern, start);
  return patternFind(subject, pattern, start);
}

std::optional<PatternMatch> LuaPattern::find(std::string_view subject, long long init) const {
  return search(subject, pattern_, init, false);
}

// Works like search() without the plain-text shortcut, and asks for WholeMatch so that a pattern
// without captures still gives one.
std::optional<std::vector<PatternCapture>> LuaPattern::match(std::string_view subject, long long init) const {
  subject = withStorage(subject);
  std::size_t start = startIndex(init, subject.size());
  if (start > subject.size() + 1) return std::nullopt;
  const char* p = pattern_.data();
  const char* pEnd = p + pattern_.size();
  bool anchor = p != pEnd && *p == '^';
  if (anchor) p++;
  Matcher m(subject, pEnd);
  for (std::size_t i = start - 1; i <= subject.size(); ++i) {
    m.reset();
    const char* s1 = subject.data() + i;
    if (const char* e = m.match(s1, p)) return m.captures(s1, e, Matcher::WithoutCaptures::WholeMatch);
    if (anchor) break;
  }
  return std::nullopt;
}

std::vector<PatternMatch> LuaPattern::gmatch(std::string_view subject, long long init) const {
  subject = withStorage(subject);
  std::size_t start = startIndex(init, subject.size());
  if (start > subject.size() + 1) start = subject.size() + 1;
  Matcher m(subject, pattern_.data() + pattern_.size());
  std::vector<PatternMatch> out;
  const char* lastMatch = nullptr;
  std::size_t i = start - 1;
  while (i <= subject.size()) {
    m.reset();
    const char* src = subject.data() + i;
    const char* e = m.match(src, pattern_.data());
    // For "a*" on "ab" the first match ends at offset 1. The try from there is empty and ends at 1
    // again, so it is skipped, and offset 2 gives an empty match at position 3.
    if (e && e != lastMatch) {
      std::size_t endIndex = static_cast<std::size_t>(e - subject.data());
      out.push_back(PatternMatch{i + 1, endIndex, m.captures(src, e, Matcher::WithoutCaptures::Nothing)});
      lastMatch = e;
      i = endIndex;  // the next match starts where this one ended
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace preflight
