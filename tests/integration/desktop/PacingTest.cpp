// The engine's loop on the desktop platform wakes its timers on time: the curl
// client's wait is the loop's only sleep, so this is where rounding a wait up
// to whole milliseconds would make every step late.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "platform/desktop/DesktopPlatform.h"
#include "support/TempDir.h"

namespace preflight::testing {
namespace {

DesktopOptions quietDesktop(const TempDir& dir) {
  dir.put("package/res/.keep", "");
  DesktopOptions o;
  o.packageDir = dir / "package/";
  o.writableDir = dir / "writable/";
  o.useTerminal = false;
  return o;
}

TEST(PacingTest, AChainOfDelayedCallsRunsAtItsDueTimesNeverEarly) {
  TempDir dir;
  DesktopPlatform desktop(quietDesktop(dir));
  Platform platform = desktop.platform();
  Engine engine(platform);
  desktop.attach(engine);

  // Delays a little past whole milliseconds (and one of a 60th of a second, the
  // download step): a wait rounded up to the next millisecond is ~0.95 ms late
  // on each of them.
  const std::vector<double> delays = {0.00105, 0.00205, 0.00305, 1.0 / 60, 0.00055};
  constexpr int kSteps = 300;
  struct Step {
    double due;
    double ran;
  };
  std::vector<Step> steps;
  steps.reserve(kSteps);
  std::function<void()> step = [&] {
    steps.push_back({engine.scheduler().now(), platform.clock.now()});
    if (static_cast<int>(steps.size()) == kSteps) {
      engine.director().end();
      return;
    }
    // Inside a timer now() is its due time, so each due time follows the last
    // exactly, however late the loop woke.
    engine.scheduler().scheduleAfter(delays[steps.size() % delays.size()], step);
  };
  engine.scheduler().scheduleAfter(0.01, step);
  engine.runFor(30);

  ASSERT_EQ(steps.size(), static_cast<std::size_t>(kSteps));
  std::vector<double> lateness;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_GE(steps[i].ran, steps[i].due) << "step " << i << " ran early";
    if (i > 0) {
      EXPECT_GT(steps[i].ran, steps[i - 1].ran) << "step " << i << " out of order";
    }
    lateness.push_back(steps[i].ran - steps[i].due);
  }
  // A loaded machine wakes some steps late; the median shows the wait itself.
  std::nth_element(lateness.begin(), lateness.begin() + kSteps / 2, lateness.end());
  EXPECT_LT(lateness[kSteps / 2], 0.0005) << "median lateness in seconds";
}

}  // namespace
}  // namespace preflight::testing
