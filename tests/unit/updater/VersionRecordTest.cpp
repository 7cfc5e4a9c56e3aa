/*
 * Runs the last step of an update, which stores the new version, and compares the key store, its
 * flush count and the APPResVersion setting afterwards. The first test calls the record directly
 * with a package; the others go through the updater, which also writes the local manifest when
 * files are unrecorded. No download takes place: stored keys are seeded by hand, and a probe sets
 * the scheduler's manifest and unrecorded count.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "UpdaterScenario.h"

namespace preflight::test {
namespace {

using Keys = std::map<std::string, std::string>;

// The fixture's RESOURCE names resource version 1.0.5 and AppVersion is 1.2.0,
// so the new tag is "1.2.0_1.0.5"; the version check left APPResVersion at
// "1.2.0_1.0.4" and LOCALETYPE is "en_US".
TEST(VersionRecord, StoresTheNewTagOnlyWhenItDiffers) {
  struct Case {
    const char* name;
    Keys stored;
    bool secondRes;
    Keys expected;
    // The tag and its locale share one flush and the package number takes another, so a second
    // package with a new tag needs 1 + 1 = 2. With an unchanged tag the stored locale stays zh_CN
    // although the setting is en_US.
    int flushes;
    std::string appResVersion;
  };
  const Case cases[] = {
      {"a new tag",
       {{"resversion", "1.2.0_1.0.4"}, {"LOCALETYPE", "zh_CN"}},
       false,
       {{"resversion", "1.2.0_1.0.5"}, {"LOCALETYPE", "en_US"}},
       1,
       "1.2.0_1.0.5"},
      {"no tag stored yet",
       {},
       false,
       {{"resversion", "1.2.0_1.0.5"}, {"LOCALETYPE", "en_US"}},
       1,
       "1.2.0_1.0.5"},
      {"the same tag: nothing is written",
       {{"resversion", "1.2.0_1.0.5"}, {"LOCALETYPE", "zh_CN"}},
       false,
       {{"resversion", "1.2.0_1.0.5"}, {"LOCALETYPE", "zh_CN"}},
       0,
       "1.2.0_1.0.4"},
      {"the second package",
       {{"resversion", "1.2.0_1.0.5"}, {"SecondRes", "1"}},
       true,
       {{"resversion", "1.2.0_1.0.5"}, {"SecondRes", "2"}},
       1,
       "1.2.0_1.0.4"},
      {"the second package with a new tag",
       {{"SecondRes", "1"}},
       true,
       {{"resversion", "1.2.0_1.0.5"}, {"LOCALETYPE", "en_US"}, {"SecondRes", "2"}},
       2,
       "1.2.0_1.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    for (const auto& [k, v] : c.stored) t.sim.store.set(k, v);
    t.updater->record().updateFinalResInfo(c.secondRes ? ResourcePackage::Second : ResourcePackage::Main);
    EXPECT_EQ(t.sim.store.values(), c.expected);
    EXPECT_EQ(t.sim.store.flushCount(), c.flushes);
    // Seeded keys are merely set, so the durable copy is compared only where a flush is due.
    if (c.flushes > 0) {
      EXPECT_EQ(t.sim.store.durable(), c.expected);
    }
    EXPECT_EQ(t.settings.get("APPResVersion").textOr(), c.appResVersion);
  }
}

TEST(VersionRecord, WritesTheLocalManifestFirstOnlyWhenFilesAreUnrecorded) {
  UpdaterScenario t;
  std::filesystem::create_directories(t.root());
  DownloadScheduler& scheduler = t.updater->scheduler();
  // The count decides, not the map: one record with a count of 0 writes no manifest, and the same
  // record with a count of 1 does.
  DownloadSchedulerProbe::setUnrecorded(scheduler, {{"res/a.png", "sum_1"}}, 0);
  t.updater->updateFinalResInfo();  // nothing unrecorded
  EXPECT_EQ(t.saved("md5.txt"), "<missing>");
  EXPECT_EQ(t.sim.store.get("resversion"), std::optional<std::string>("1.2.0_1.0.5"));

  DownloadSchedulerProbe::setUnrecorded(scheduler, {{"res/a.png", "sum_1"}}, 1);
  t.updater->updateFinalResInfo();
  EXPECT_EQ(t.saved("md5.txt"), "res/a.png@sum_1");
  EXPECT_EQ(DownloadSchedulerProbe::unrecorded(scheduler), 0);
}

TEST(VersionRecord, AFailedManifestWriteStillStoresTheKeys) {
  UpdaterScenario t;
  // A file cannot be written over a directory, which makes the manifest write fail without
  // touching permissions.
  std::filesystem::create_directories(t.root() + "md5.txt/");  // a directory in the way
  DownloadScheduler& scheduler = t.updater->scheduler();
  DownloadSchedulerProbe::setUnrecorded(scheduler, {{"res/a.png", "sum_1"}}, 3);
  t.updater->updateFinalResInfo();
  EXPECT_EQ(DownloadSchedulerProbe::unrecorded(scheduler), 3);  // the next occasion tries again
  EXPECT_EQ(t.sim.store.get("resversion"), std::optional<std::string>("1.2.0_1.0.5"));
  EXPECT_EQ(t.sim.store.flushCount(), 1);
}

}  // namespace
}  // namespace preflight::test
