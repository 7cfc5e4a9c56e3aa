// The space check before the downloads: the files to fetch against the free
// space of the download root's file system.
#include <gtest/gtest.h>

#include "UpdaterScenario.h"
#include "updater/SpaceCheck.h"

namespace preflight {
namespace {

using test::ServedFile;
using test::UpdaterScenario;

// The picture is counted once, while the script and the text are inflated and so counted twice:
// 3000 + 2 * 2000 + 2 * 500 = 8000 bytes.
const std::vector<ServedFile> kFiles = {
    {"res/a.png", std::string(3000, 'a')},
    {"script/b.lua", std::string(2000, 'b')},
    {"text/c.txt", std::string(500, 'c')},
};
// Every file, plus the compressed kinds once more while each is inflated
// beside its received body.
constexpr std::uint64_t kNeeded = 3000 + 2000 + 500 + 2000 + 500;

TEST(SpaceCheck, TooLittleSpaceAsksAndRetryDownloadsOnceItFits) {
  UpdaterScenario s;
  s.settings.set("SPACECHECK", "1");
  s.publish(kFiles);
  // Half of 8000 is 4000, which gives the 8.0 kB and 4.0 kB of the message below.
  s.sim.space.free = kNeeded / 2;
  s.start();
  s.runFor(5);
  const sim::SimAlert* alert = s.sim.device.pendingAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->request.title, "Update Info");
  EXPECT_EQ(alert->request.message,
            "The update needs 8.0 kB of free space, but only 4.0 kB are free. Please free some space, then "
            "press Retry.");
  EXPECT_EQ(alert->request.buttons, (std::vector<std::string>{"Retry", "Quit"}));
  EXPECT_EQ(s.sim.space.asked, std::vector<std::string>{s.root()});
  EXPECT_EQ(s.fetches().size(), 1u) << "only the manifest, no file";
  EXPECT_EQ(s.count("downloadStart"), 0);

  // Still too little: asked again.
  s.sim.device.press(1);
  s.runFor(1);
  ASSERT_TRUE(s.sim.device.pendingAlert());
  EXPECT_EQ(s.sim.device.alerts().size(), 2u);

  // Free space equal to the need is enough, so this pins the boundary: the check must not ask for
  // a byte more.
  s.sim.space.free = kNeeded;
  s.sim.device.press(1);
  s.runFor(10);
  EXPECT_EQ(s.count("success"), 1);
  for (const ServedFile& f : kFiles) EXPECT_EQ(s.saved(f.path), f.content) << f.path;
  EXPECT_FALSE(s.sim.script.exited());
}

TEST(SpaceCheck, QuitEndsTheRunAndNothingIsFetched) {
  UpdaterScenario s;
  // A boolean switches the check on just as the text "1" does in the test above.
  s.settings.set("SPACECHECK", true);
  s.publish(kFiles);
  s.sim.space.free = 10;
  s.start();
  s.runFor(5);
  ASSERT_TRUE(s.sim.device.pendingAlert());
  s.sim.device.press(2);
  EXPECT_TRUE(s.sim.script.exited());
  EXPECT_EQ(s.sim.script.exitCode(), kExitByDialog);
  EXPECT_EQ(s.fetches().size(), 1u);
}

// Each case that has files to fetch and a known amount leaves 10 bytes free, far below 8000, so a
// check that ran would raise the alert. Unknown free space must let the update go on instead of
// blocking it.
TEST(SpaceCheck, NoAlertWhenSwitchedOffUnknownOrNothingToFetch) {
  struct Case {
    const char* what;
    Value setting;
    std::optional<std::uint64_t> free;
    bool nothingQueued;
  } cases[] = {
      {"absent", Value(), 10, false},
      {"switched off in the area list", Value("0"), 10, false},
      {"switched off in the build", Value(false), 10, false},
      {"free space unknown", Value("1"), std::nullopt, false},
      {"nothing to fetch", Value("1"), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdaterScenario s;
    if (!c.setting.isAbsent()) s.settings.set("SPACECHECK", c.setting);
    s.publish(kFiles);
    // A local manifest equal to the served one leaves no file to queue, so a need of 0 fits even
    // into 0 free bytes. The directory has to be made first, because a file stream does not create
    // it.
    if (c.nothingQueued) {
      std::filesystem::create_directories(s.root());
      std::ofstream(s.root() + "md5.txt", std::ios::binary) << UpdaterScenario::manifestOf(kFiles);
    }
    s.sim.space.free = c.free;
    s.start();
    s.runFor(10);
    EXPECT_TRUE(s.sim.device.alerts().empty());
    EXPECT_EQ(s.count("success"), 1);
  }
}

// Units step by 1000, not 1024. Rounding can carry into the next unit: 999999 would round to
// 1000.0 kB and must read 1.0 MB, while 999940 still rounds down to 999.9 kB.
TEST(SpaceCheck, AmountsReadAsAPersonWouldReadThem) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},     {999, "999 bytes"},     {1000, "1.0 kB"},        {999940, "999.9 kB"},
      {999999, "1.0 MB"}, {1234567890, "1.2 GB"}, {UINT64_MAX, "18.4 EB"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpaceCheck::amount(c.bytes), c.text) << c.bytes;
}

// The second argument bounds how many files are inflated at once. The base is 100 + 300 + 200 +
// 5000 = 5600, where a record without a size adds 0. One slot adds 300, two add 300 + 200, and
// sixteen add all three compressed files, 600; the large picture is never added twice.
TEST(SpaceCheck, TheLargestCompressedFilesCountTwiceOnePerSlot) {
  std::deque<QueueEntry> queue = {
      {"script/a.lua", "x_100"}, {"script/b.lua", "x_300"}, {"text/c.txt", "x_200"},
      {"res/big.png", "x_5000"}, {"res/bad.png", "x_"},
  };
  EXPECT_EQ(SpaceCheck::neededBytes(queue, 1), 5600u + 300);
  EXPECT_EQ(SpaceCheck::neededBytes(queue, 2), 5600u + 300 + 200);
  EXPECT_EQ(SpaceCheck::neededBytes(queue, 16), 5600u + 600);
}

}  // namespace
}  // namespace preflight
