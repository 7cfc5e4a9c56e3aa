#include <gtest/gtest.h>

#include "platform/ContentRange.h"

namespace preflight {
namespace {

TEST(ContentRange, ReadsOneSatisfiedRangeOfAKnownLength) {
  struct Case {
    const char* header;
    std::optional<ContentRange> expected;
  };
  const Case cases[] = {
      {"bytes 10-19/20", ContentRange{10, 19, 20}},
      {"  bytes 0-0/1\r", ContentRange{0, 0, 1}},
      {"bytes 18446744073709551614-18446744073709551614/18446744073709551615",
       ContentRange{18446744073709551614u, 18446744073709551614u, 18446744073709551615u}},
      {"bytes */20", std::nullopt},       // the answer of a 416
      {"bytes 0-9/*", std::nullopt},      // no known length
      {"bytes 5-3/20", std::nullopt},     // backwards
      {"bytes 0-20/20", std::nullopt},    // past the end
      {"items 0-9/20", std::nullopt},     // another unit
      {"bytes 0-9/20, 3", std::nullopt},  // trailing text
      {"bytes -9/20", std::nullopt},
      {"bytes 0-9/18446744073709551616", std::nullopt},  // too large to count
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseContentRange(c.header), c.expected) << c.header;
}

}  // namespace
}  // namespace preflight
