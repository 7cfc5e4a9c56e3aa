/*
 * Runs an updater on a simulated clock, HTTP client and device, then checks which manifest
 * addresses it asked, when, and what it told its status callback. A test first sets mirrors,
 * answers and settings, next starts the update, and then lets simulated time pass with runFor,
 * since the checks read what the simulation recorded. Tests that loop over cases build a new
 * UpdaterScenario in each round, so clock, settings and recorded requests start afresh.
 */
#include <gtest/gtest.h>

#include "UpdaterScenario.h"

namespace preflight::test {
namespace {

using sim::SimHttpAnswer;

constexpr double kEps = 1e-9;
// One file is saved as served and one of a compressed kind, so a full update passes through both
// ways of saving.
const std::vector<ServedFile> kFiles = {{"res/a.png", "png-bytes"}, {"script/main.lua", "print('hi')"}};

class ManifestFetchTest : public ::testing::Test, public UpdaterScenario {};

// A is silent and ends at its 30 second timeout, so B starts at 30 + 1 = 31. B answers 404 at
// once, so C starts at 31 + 1 = 32. The wait counts from the failure, not from the start of the
// request.
TEST_F(ManifestFetchTest, MirrorsAreTriedInTurnOneSecondAfterEachFailure) {
  const std::string a = "http://127.0.0.1:8801/a", b = "http://127.0.0.1:8801/b",
                    c = "http://127.0.0.1:8801/c";
  setMirrors(a + "," + b + "," + c);
  sim.http.on(folder(a) + "md5en_US.zip").always(SimHttpAnswer::silent());
  sim.http.on(folder(b) + "md5en_US.zip").always(SimHttpAnswer::withStatus(404));
  publish(kFiles, c);
  start();
  runFor(60);

  auto fetchA = fetchesOf("md5en_US.zip", a), fetchB = fetchesOf("md5en_US.zip", b),
       fetchC = fetchesOf("md5en_US.zip", c);
  ASSERT_EQ(fetchA.size(), 1u);
  ASSERT_EQ(fetchB.size(), 1u);
  ASSERT_EQ(fetchC.size(), 1u);
  EXPECT_EQ(fetchA[0].timeout, 30);
  EXPECT_NEAR(fetchA[0].startTime, 0, kEps);
  EXPECT_NEAR(fetchB[0].startTime, 31, kEps);  // A timed out at 30
  EXPECT_NEAR(fetchC[0].startTime, 32, kEps);
  // One for the start and one for each of the two moves to a next mirror.
  EXPECT_EQ(count("state"), 3);
  EXPECT_EQ(updater->fetch().folderUrl(), folder(c));
  // Every file of the update comes from the mirror that served the manifest.
  for (const sim::SimHttpRecord& r : fetches()) {
    // Manifest requests are left out because A and B were asked for theirs too.
    if (r.url.find("md5en_US.zip") == std::string::npos) {
      // rfind with position 0 can match only at the start, so 0 means the address begins with C's
      // folder.
      EXPECT_EQ(r.url.rfind(folder(c), 0), 0u) << r.url;
    }
  }
  EXPECT_EQ(saved("res/a.png"), "png-bytes");
  EXPECT_EQ(saved("script/main.lua"), "print('hi')");
  EXPECT_EQ(count("success"), 1);
  EXPECT_TRUE(alertTimes.empty());
}

TEST_F(ManifestFetchTest, AnUpdaterMissingAHookRefusesToStartAndRequestsNothing) {
  // Values 0 to 2 each leave out one hook, while 3 fills in all the hooks but never connects them.
  auto connected = [this](int missing) {
    UpdaterHooks hooks;
    if (missing != 0) hooks.showAlert = [](const auto&, const auto&, const auto&, auto) {};
    if (missing != 1) hooks.performWithDelayGlobal = [](auto, double) {};
    if (missing != 2) hooks.stopAllActions = [] {};
    auto u = std::make_unique<Updater>(platform, settings);
    if (missing != 3) u->connect(std::move(hooks));
    return u;
  };
  for (int missing : {0, 1, 2, 3}) {
    // Every call gets an updater of its own, so a refused update() cannot influence the result of
    // updateSecond().
    EXPECT_THROW(connected(missing)->update(recorder()), std::logic_error) << missing;
    EXPECT_THROW(connected(missing)->updateSecond(recorder()), std::logic_error) << missing;
  }
  // The refusal has to come before the first request, or a half-connected updater would have one
  // running with nobody to report to.
  EXPECT_TRUE(fetches().empty());
}

TEST_F(ManifestFetchTest, MirrorTextIsSplitWithoutTrimming) {
  // The blank after the comma becomes part of the second mirror's address.
  setMirrors("http://127.0.0.1:8801/a, http://127.0.0.1:8801/b");
  start();
  // Long enough for the first failure and the one second wait after it, and short enough to end
  // before the second mirror's own wait is over.
  runFor(1.5);
  ASSERT_EQ(fetches().size(), 2u);
  EXPECT_EQ(fetches()[1].url, " http://127.0.0.1:8801/b/1.0.5/md5en_US.zip");
}

// With one mirror, its failure at 0 and the usual one second wait bring the alert at 1. A press at
// 5 is acted on a frame later, at 5 + 1/30, and that attempt fails the same way, so the second
// alert comes at 6 + 1/30.
TEST_F(ManifestFetchTest, ExhaustedMirrorsAskAndReconnectStartsANewCycle) {
  sim.http.on(folder() + "md5en_US.zip").always(SimHttpAnswer::failure(7));
  start();
  runFor(5);
  ASSERT_EQ(alertTimes.size(), 1u);
  EXPECT_NEAR(alertTimes[0], 1, kEps);
  const sim::SimAlert* alert = sim.device.pendingAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->request.title, "Update Info");
  EXPECT_EQ(alert->request.message,
            "Connection to the server is interrupted.Please check your internet connection.");
  EXPECT_EQ(alert->request.buttons, (std::vector<std::string>{"Reconnect", "Quit"}));
  EXPECT_EQ(count("state"), 1);  // none when the mirrors are exhausted
  // The cycle is already back at the first mirror while the alert is open, so Reconnect starts
  // from there.
  EXPECT_EQ(updater->fetch().mirrorIndex(), 0);

  // Buttons count from 1 in the order of the request: 1 is Reconnect, 2 is Quit.
  sim.device.press(1);
  runFor(5);
  ASSERT_EQ(fetches().size(), 2u);
  EXPECT_NEAR(fetches()[1].startTime, 5 + 1.0 / 30, kEps);
  ASSERT_EQ(alertTimes.size(), 2u);
  EXPECT_NEAR(alertTimes[1], 6 + 1.0 / 30, kEps);

  sim.device.press(2);
  EXPECT_TRUE(sim.script.exited());
  EXPECT_EQ(sim.script.exitCode(), kExitByDialog);
  // Time goes on after Quit to show that no waiting action sends another request.
  runFor(5);
  EXPECT_EQ(fetches().size(), 2u);
}

// A manifest that arrives but cannot be used must cost the same as a failed transfer: a one second
// wait, then the next mirror. Nothing from it may start a download, so the whole manifest is
// refused even if only one record is bad.
TEST_F(ManifestFetchTest, AnUnusableManifestIsThatMirrorsFailure) {
  const std::string good = manifestOf(kFiles);
  const std::string deflated = deflateWhole(good);
  struct Case {
    const char* name;
    std::string body;
    Value limit;  // MANIFESTLIMIT
  };
  // Empty records are skipped, so padding makes a manifest as large as wanted.
  const std::string bomb = deflateWhole(good + std::string((64 << 20) + 1, '\r'));
  // The default limit is 64 << 20 = 67,108,864 inflated bytes, and the padding alone is one byte
  // more. With a limit set to the good text plus 50, padding of 100 goes 50 past it. The last body
  // is refused for its raw length, as it is no zlib stream at all.
  const Case cases[] = {
      {"not a zlib stream", "this is not zlib", Value()},
      {"cut-off stream", deflated.substr(0, deflated.size() / 2), Value()},
      {"a value without a size", deflateWhole(good + "res/b.png@d41d8cd98f00b204e9800998ecf8427e"), Value()},
      {"a size that is no number", deflateWhole(good + "res/b.png@abc_12k"), Value()},
      {"past the default limit of 64 MiB", bomb, Value()},
      {"past a limit set", deflateWhole(good + std::string(100, '\r')), Value(double(good.size() + 50))},
      {"longer than any stream within the limit", std::string(200, 'x'), Value(double(good.size()))},
  };
  const std::string a = "http://127.0.0.1:8801/a", b = "http://127.0.0.1:8801/b";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    // An absent limit leaves the setting unset, which is how the default gets tested.
    if (!c.limit.isAbsent()) t.settings.set("MANIFESTLIMIT", c.limit);
    t.setMirrors(a + "," + b);
    t.sim.http.on(t.folder(a) + "md5en_US.zip").always(SimHttpAnswer::ok(c.body));
    t.publish(kFiles, b);
    t.start();
    t.runFor(10);
    auto fetchB = t.fetchesOf("md5en_US.zip", b);
    ASSERT_EQ(fetchB.size(), 1u);
    EXPECT_NEAR(fetchB[0].startTime, 1, kEps);
    // Index 0 is the start on A, so index 1 shows what followed A's answer.
    EXPECT_EQ(t.statusNames().at(1), "state");  // no downloadStart from A's manifest
    EXPECT_EQ(t.count("downloadStart"), 1);
    EXPECT_EQ(t.saved("res/a.png"), "png-bytes");
    EXPECT_EQ(t.count("success"), 1);
    EXPECT_TRUE(t.alertTimes.empty());
  }
}

TEST_F(ManifestFetchTest, AnUnchangedManifestSucceedsOneFrameLaterWithoutDownloads) {
  // The stream below does not create folders, so the root has to exist before the local manifest
  // is written.
  std::filesystem::create_directories(root());
  // Binary mode keeps the carriage returns between records as they are. The temporary stream
  // closes at the end of the statement, so the text is on disk before start().
  std::ofstream(root() + "md5.txt", std::ios::binary) << manifestOf(kFiles);
  serveManifest(manifestOf(kFiles));
  start();
  runFor(5);
  EXPECT_EQ(statusNames(), (std::vector<std::string>{"state", "success"}));
  // The comparison finds nothing to fetch, yet success still waits for the next frame instead of
  // arriving inside the manifest's callback.
  EXPECT_NEAR(timeOf("success"), 1.0 / 30, kEps);
  EXPECT_EQ(std::get<std::string>(status[1].value), "Enter Game");
  EXPECT_EQ(fetches().size(), 1u);
  EXPECT_EQ(reportsSent("checkupdate"), 1);
  // This report goes out even though no file is downloaded, while the one for a finished download
  // does not.
  EXPECT_EQ(reportsSent("startdownload"), 1);
  EXPECT_EQ(reportsSent("updateover"), 0);
  EXPECT_EQ(sim.device.keepScreenOnCalls(), std::vector<bool>{true});
}

TEST_F(ManifestFetchTest, TheSecondPackageUsesItsOwnManifestQuietly) {
  publish(kFiles);
  // Both manifests are on offer, so the address of the first request shows which one the second
  // package picks.
  serveManifest(manifestOf(kFiles), kMirror, "md51.zip");
  updater->updateSecond(recorder());
  runFor(10);
  // The manifest and the two files.
  ASSERT_EQ(fetches().size(), 3u);
  EXPECT_EQ(fetches()[0].url, folder() + "md51.zip");
  EXPECT_TRUE(updater->fetch().isSecondRes());
  EXPECT_FALSE(updater->fetch().nativeUnzip());        // left as it was: only update() asks the client
  EXPECT_EQ(saved("script/main.lua"), "print('hi')");  // so inflated here
  EXPECT_EQ(count("success"), 1);
  EXPECT_EQ(reportsSent("checkupdate"), 0);
  EXPECT_EQ(reportsSent("startdownload"), 1);
  EXPECT_TRUE(sim.device.keepScreenOnCalls().empty());
}

// The time is cut to whole seconds and taken as at least 1: 0.4 seconds count as 1 and give len,
// 2.5 count as 2 and give len / 2. Without the lower bound a fast answer would divide by zero.
TEST_F(ManifestFetchTest, TheFirstSpeedEstimateIsTheManifestsBytesPerWholeSecond) {
  const std::string body = deflateWhole(manifestOf(kFiles));
  const double len = static_cast<double>(body.size());
  const std::pair<double, double> cases[] = {{0, len}, {0.4, len}, {2.5, len / 2}, {3.0, len / 3}};
  for (const auto& [seconds, speed] : cases) {
    SCOPED_TRACE(seconds);
    UpdaterScenario t;
    t.sim.http.on(t.folder() + "md5en_US.zip").always(SimHttpAnswer::ok(body, seconds));
    double seen = 0;
    // The estimate is read inside the event, before file downloads can change it. If the event
    // never comes, seen stays 0 and the check fails.
    t.updater->update([&](const std::string& event, const StatusValue&) {
      if (event == "downloadStart") seen = t.updater->progress().bytesPerSecond;
    });
    // Stops just after the manifest arrives, whatever its delay in this case.
    t.runFor(seconds + 0.01);
    EXPECT_DOUBLE_EQ(seen, speed);
  }
}

// Both the platform and the size of a long decide: an iPhone with 4 byte longs and an Android
// device with 8 byte longs each keep the plain address and a word size of 32.
TEST_F(ManifestFetchTest, ScriptAddressesOnA64BitIPhoneOrIPad) {
  struct Case {
    TargetPlatform platform;
    int longBytes;
    bool wide;
  };
  const Case cases[] = {{TargetPlatform::IPhone, 8, true},
                        {TargetPlatform::IPad, 8, true},
                        {TargetPlatform::IPhone, 4, false},
                        {TargetPlatform::Android, 8, false}};
  const std::string mirror = "http://127.0.0.1:8801/scriptcdn";
  const std::vector<ServedFile> files = {{"script/a.dat", "code"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    UpdaterScenario t;
    t.sim.system.setTargetPlatform(c.platform);
    t.sim.system.setNativeLongBytes(c.longBytes);
    t.setMirrors(mirror);
    // The manifest is served under the plain mirror in every case, so its own address must not be
    // changed to the wide form.
    t.serveManifest(manifestOf(files), mirror);
    // Both parts change: scriptcdn becomes script64cdn, and the folder script becomes script64.
    const std::string wide = "http://127.0.0.1:8801/script64cdn/1.0.5/script64/a.dat";
    t.sim.http.on(wide).always(SimHttpAnswer::ok("code"));
    // The plain address has an answer too, so a wrong choice shows up as a wrong address and not
    // as a failed download.
    t.serveFiles(files, mirror);
    t.start();
    t.runFor(10);
    ASSERT_EQ(t.fetches().size(), 2u);
    EXPECT_EQ(t.fetches()[1].url, c.wide ? wide : t.folder(mirror) + "script/a.dat");
    EXPECT_EQ(t.updater->wordSize(), c.wide ? 64 : 32);
    // The local path stays the one in the manifest, even when the file came from the wide address.
    EXPECT_EQ(t.saved("script/a.dat"), "code");
  }
}

}  // namespace
}  // namespace preflight::test
