// The engine's loop on the desktop platform wakes its timers on time: the curl
// client's wait is the loop's only sleep, so this is where rounding a wait up
// to whole milliseconds would make every step late.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "platform/desktop/DesktopPlatform.h"
#include "support/TempDir.h"

namespace preflight::testing {
namespace {

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// How late this machine wakes a thread from a sleep to an exact instant right
// now: the same wake-up the loop's wait ends with, without the loop. A loaded
// machine makes both late; the loop must add little to it.
double machineWakeLateness(const std::vector<double>& delays, int samples) {
  std::vector<double> late;
  for (int i = 0; i < samples; ++i) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double due = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 +
                 delays[static_cast<std::size_t>(i) % delays.size()];
    timespec at{static_cast<time_t>(due),
                static_cast<long>((due - static_cast<double>(static_cast<time_t>(due))) * 1e9)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    clock_gettime(CLOCK_MONOTONIC, &now);
    late.push_back(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - due);
  }
  return median(late);
}

DesktopOptions quietDesktop(const TempDir& dir) {
  dir.put("package/res/.keep", "");
  DesktopOptions o;
  o.packageDir = dir / "package/";
  o.writableDir = dir / "writable/";
  o.useTerminal = false;
  return o;
}

// One chain of delayed calls on a fresh loop: the median lateness of its
// steps and the median of a bare sleep meanwhile, both in seconds. Steps that
// ran early or out of order fail the test.
struct ChainRun {
  double loop;
  double machine;
};

ChainRun runChain(const std::vector<double>& delays) {
  TempDir dir;
  DesktopPlatform desktop(quietDesktop(dir));
  Platform platform = desktop.platform();
  Engine engine(platform);
  desktop.attach(engine);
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
  double machineBefore = machineWakeLateness(delays, 150);
  engine.scheduler().scheduleAfter(0.01, step);
  engine.runFor(30);
  double machine = std::max(machineBefore, machineWakeLateness(delays, 150));

  EXPECT_EQ(steps.size(), static_cast<std::size_t>(kSteps));
  std::vector<double> lateness;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_GE(steps[i].ran, steps[i].due) << "step " << i << " ran early";
    if (i > 0) {
      EXPECT_GT(steps[i].ran, steps[i - 1].ran) << "step " << i << " out of order";
    }
    lateness.push_back(steps[i].ran - steps[i].due);
  }
  return {lateness.empty() ? 1.0 : median(lateness), machine};
}

TEST(PacingTest, AChainOfDelayedCallsRunsAtItsDueTimesNeverEarly) {
  // Delays a little past whole milliseconds (and one of a 60th of a second, the
  // download step): a wait rounded up to the next millisecond is ~0.95 ms late
  // on each of them.
  const std::vector<double> delays = {0.00105, 0.00205, 0.00305, 1.0 / 60, 0.00055};
  // A loaded machine wakes a loop of two sleeps later than one bare sleep now
  // and then; a wait that rounds up is late in every run. So up to three runs,
  // and the best one counts.
  ChainRun best{1.0, 0.0};
  for (int run = 0; run < 3; ++run) {
    ChainRun r = runChain(delays);
    if (::testing::Test::HasFailure()) return;
    if (r.loop - r.machine < best.loop - best.machine) best = r;
    if (best.loop < best.machine + 0.0005) break;
  }
  EXPECT_LT(best.loop, best.machine + 0.0005)
      << "median lateness in seconds; a bare sleep on this machine wakes " << best.machine << " s late";
}

}  // namespace
}  // namespace preflight::testing
