// libFuzzer target for the pattern matcher. The input is a pattern, a NUL byte
// and a subject; every match lies inside the subject and its captures too, and
// a bad pattern fails only with PatternError.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "FuzzCheck.h"
#include "util/LuaPattern.h"

namespace {

using preflight::fuzz::check;

void checkMatch(const preflight::PatternMatch& m, std::string_view subject) {
  check(m.start >= 1 && m.end + 1 >= m.start && m.end <= subject.size());
  for (const auto& capture : m.captures) {
    if (capture.position) {
      check(*capture.position >= 1 && *capture.position <= subject.size() + 1);
    } else {
      check(capture.text.size() <= subject.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view pattern = input.substr(0, split);
  std::string_view subject = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  // Backtracking is exponential in the number of quantifiers, as in the script
  // host ("a*" followed by twenty "**" never ends on a long run of "*"); the
  // run keeps to inputs where that cannot hide a fault behind a time-out.
  if (std::count_if(pattern.begin(), pattern.end(), [](char c) { return std::strchr("*+-?", c) && c; }) > 3 ||
      subject.size() > 256) {
    return 0;
  }

  if (auto m = preflight::LuaPattern::search(subject, pattern, 1, true)) {
    checkMatch(*m, subject);
    check(subject.substr(m->start - 1, m->end + 1 - m->start) == pattern);
  }
  try {
    preflight::LuaPattern lp{std::string(pattern)};
    if (auto m = lp.find(subject)) {
      checkMatch(*m, subject);
      auto captures = lp.match(subject);
      check(captures.has_value());
    }
    std::size_t last = 0;
    for (const auto& m : lp.gmatch(subject)) {
      checkMatch(m, subject);
      check(m.start >= last);
      last = m.start;
    }
  } catch (const preflight::PatternError&) {
  }
  return 0;
}
