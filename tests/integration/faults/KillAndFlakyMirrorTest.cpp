// Whole launches of the program against a mirror that breaks a tenth of the
// requests, killed with SIGKILL at seeded points of an update and launched
// again. After every launch, killed or not, each record the launcher would
// read describes the bytes under its path; once the game starts, the download
// root holds exactly what was served and no temporary of ours is left.
#include <gtest/gtest.h>

#include "FaultTrial.h"

namespace preflight::testing {
namespace {

void report(const char* name, FaultTrial& t, int kills, int worstLaunches) {
  std::printf(
      "fault trial %s: %d launches (%d killed, worst %d to converge), %llu of %llu resource requests "
      "broken (%llu stalled past the time-out), %zu files checked, %zu mismatches, peak RSS %ld KiB\n",
      name, t.launches(), kills, worstLaunches, static_cast<unsigned long long>(t.server().faultsInjected()),
      static_cast<unsigned long long>(t.server().resourceRequests()),
      static_cast<unsigned long long>(t.server().faultsOf(Fault::Stall)), t.filesChecked(), t.mismatches(),
      t.peakRssKb());
}

TEST(Faults, FlakyMirrorsStillDeliverEveryFileExactly) {
  FaultTrial t(20261225);
  t.server().setFaultRate(0.10);
  int worst = 0;
  // A first launch onto an empty device, then an update of two thirds of it.
  for (int version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    std::vector<RootFile> files = t.publishVersion(version, version);
    int launches = t.launchUntilTheGameStarts();
    ASSERT_GT(launches, 0) << t.lastFailed().out << t.lastFailed().err;
    worst = std::max(worst, launches);
    t.expectRootHolds(files);
  }
  EXPECT_GT(t.server().faultsInjected(), 20u);
  EXPECT_GT(t.server().faultsOf(Fault::Stall), 0u);
  report("flaky mirrors", t, 0, worst);
}

// What the servers announce after the kill.
enum class Then { SameRelease, RolledBack, StoredVersionAgain };

class KillDuringAnUpdate : public ::testing::TestWithParam<Then> {};

TEST_P(KillDuringAnUpdate, ThenEveryRelaunchConvergesToTheServedBytes) {
  const Then then = GetParam();
  FaultTrial t(7000 + static_cast<int>(then));
  // The device holds version 1, complete.
  const std::vector<RootFile> v1 = t.publishVersion(1, 1);
  ASSERT_EQ(t.launchUntilTheGameStarts(1), 1);
  const std::string saved = t.temp() / "device-v1";
  fs::copy(t.device(), saved, fs::copy_options::recursive);

  t.server().setFaultRate(0.10);
  std::mt19937_64 random(static_cast<std::uint64_t>(then) + 99);
  int kills = 0, worst = 0;
  const int trials = 3;
  for (int trial = 0; trial < trials; ++trial) {
    fs::remove_all(t.device());
    fs::copy(saved, t.device(), fs::copy_options::recursive);
    std::vector<RootFile> expected = t.publishVersion(2, 2);
    // Anywhere in the update of the 200 files that change: early, around the
    // commit past the 101st, near the end.
    int at = 1 + static_cast<int>(random() % 195);
    int delayMs = static_cast<int>(random() % 15);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": killed at request " + std::to_string(at) + " + " +
                 std::to_string(delayMs) + " ms");
    Launch killed = t.launch(at, delayMs);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    ++kills;
    t.expectRecordsRight("records right after the kill");

    if (then == Then::RolledBack) expected = t.publishVersion(3, 1);  // a new version, the old contents
    if (then == Then::StoredVersionAgain) expected = t.publishVersion(1, 1);
    int launches = t.launchUntilTheGameStarts();
    ASSERT_GT(launches, 0) << t.lastFailed().out << t.lastFailed().err;
    worst = std::max(worst, launches);
    t.expectRootHolds(expected);
  }
  const char* names[] = {"kill, same release", "kill, rolled back", "kill, stored version again"};
  report(names[static_cast<int>(then)], t, kills, worst);
}

std::string nameOf(const ::testing::TestParamInfo<Then>& param) {
  static const char* const kNames[] = {"SameRelease", "RolledBack", "StoredVersionAgain"};
  return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Faults, KillDuringAnUpdate,
                         ::testing::Values(Then::SameRelease, Then::RolledBack, Then::StoredVersionAgain),
                         nameOf);

}  // namespace
}  // namespace preflight::testing
