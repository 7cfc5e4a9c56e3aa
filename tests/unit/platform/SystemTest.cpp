/*
 * Checks the real clock with its random numbers, and the host information with the word size probe
 * built on it. Time is compared by bounds, since it moves on between two calls.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/posix/HostSystemInfo.h"
#include "platform/posix/SystemClock.h"

namespace preflight {
namespace {

TEST(SystemClock, SameSeedSameDrawsWithinBounds) {
  SystemClock a(7), b(1);
  // Seeding again must discard the state left by the constructor's seed 1, so both clocks draw
  // alike.
  b.seedRandom(7);
  bool sawLo = false, sawHi = false;
  // Enough draws over three values to see both ends, which shows that the bounds are inclusive.
  for (int i = 0; i < 200; ++i) {
    int x = a.randomInt(1, 3);
    EXPECT_EQ(x, b.randomInt(1, 3));
    EXPECT_TRUE(x >= 1 && x <= 3) << x;
    sawLo |= x == 1;
    sawHi |= x == 3;
  }
  EXPECT_TRUE(sawLo && sawHi);
  EXPECT_EQ(a.randomInt(5, 5), 5);
  // A range whose upper bound lies below the lower one yields the lower bound.
  EXPECT_EQ(a.randomInt(5, 4), 5);
}

TEST(SystemClock, SteadyAndCalendarTime) {
  SystemClock c;
  double t0 = c.now();
  EXPECT_GE(c.now(), t0);
  std::int64_t before = std::time(nullptr);
  std::int64_t wall = c.wallSeconds();
  EXPECT_GE(wall, before);
  // time() reads a coarser clock that can lag a tick behind, so just after a
  // second begins it may still name the one before.
  EXPECT_LE(wall, std::time(nullptr) + 1);
}

TEST(HostSystemInfo, WordSizeProbe) {
  EXPECT_EQ(HostSystemInfo().targetPlatform(), TargetPlatform::Linux);
  EXPECT_EQ(HostSystemInfo().nativeLongBytes(), static_cast<int>(sizeof(long)));
  struct Case {
    TargetPlatform platform;
    int longBytes;
    // Only the two Apple mobile targets with an 8-byte long count as 64-bit; elsewhere the answer
    // is false even with 8 bytes.
    bool is64;
  } cases[] = {
      {TargetPlatform::IPhone, 8, true},   {TargetPlatform::IPad, 8, true},
      {TargetPlatform::IPhone, 4, false},  {TargetPlatform::IPad, 4, false},
      {TargetPlatform::Android, 8, false}, {TargetPlatform::Windows, 8, false},
      {TargetPlatform::Mac, 8, false},     {TargetPlatform::Linux, 8, false},
  };
  for (const Case& c : cases) {
    HostSystemInfo info(c.platform, c.longBytes);
    EXPECT_EQ(info.nativeLongBytes(), c.longBytes);
    EXPECT_EQ(isWordSize64(info), c.is64) << static_cast<int>(c.platform) << "/" << c.longBytes;
  }
}

}  // namespace
}  // namespace preflight
