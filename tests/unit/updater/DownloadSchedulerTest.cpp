/*
 * Runs the updater against a simulated clock, HTTP client and device, and checks how its download
 * slots fetch, retry, save and record files. A typical test serves a manifest and files through
 * UpdaterScenario, calls start(), lets simulated time pass with runFor(), then reads back
 * requests, status events, alerts and saved files. Answers must be registered before start(),
 * because the requests begin as time runs. Tables of cases build a fresh UpdaterScenario per case
 * so that no queue, speed estimate or error count carries over. A few tests call the scheduler
 * directly, or through DownloadSchedulerProbe, to reach a state that timing alone would make hard
 * to hit.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "UpdaterScenario.h"
#include "platform/Log.h"
#include "updater/SavePath.h"

namespace preflight::test {
namespace {

using sim::SimHttpAnswer;

constexpr double kEps = 1e-9;
// The manifest answers at 0, loadMd5File runs one frame later, and each
// request starts 1/60 s after its slot's step.
constexpr double kLoad = 1.0 / 30;
constexpr double kStep = 1.0 / 60;

// The contents are 9 bytes long for the first ten files and 10 bytes for the next ninety, which
// matters where a time-out is derived from the size. The default ".png" is a kind stored as
// served, so the bodies need no deflating.
std::vector<ServedFile> numberedFiles(int n, const std::string& ext = ".png") {
  std::vector<ServedFile> files;
  for (int i = 0; i < n; ++i)
    files.push_back({"res/f" + std::to_string(i) + ext, "content " + std::to_string(i)});
  return files;
}

// Lets two manifests be compared by their entries instead of by their text.
ManifestMap tableOf(const std::string& manifestText) {
  ManifestMap table;
  md52table(table, manifestText);
  return table;
}

// Keeps the order of the records, so index i of the result belongs to request i.
std::vector<double> startTimes(const std::vector<sim::SimHttpRecord>& records) {
  std::vector<double> out;
  for (const auto& r : records) out.push_back(r.startTime);
  return out;
}

// The fixture is itself a scenario, so single-case tests use its members directly, while table
// tests declare a local one and leave the inherited one idle.
class DownloadSchedulerTest : public ::testing::Test, public UpdaterScenario {
 protected:
  // Files requested so far (the manifest and reports left out).
  std::vector<sim::SimHttpRecord> fileFetches() const {
    // Built as a copy, which lets callers erase the requests made before some moment and look at
    // the rest.
    std::vector<sim::SimHttpRecord> out;
    for (const auto& r : fetches()) {
      if (r.url.find("md5en_US.zip") == std::string::npos) out.push_back(r);
    }
    return out;
  }
};

TEST_F(DownloadSchedulerTest, AFullUpdateSendsItsEventsInOrder) {
  // Empty files too, stored as served and inflated.
  const std::vector<ServedFile> files = {
      {"res/a.png", "aaaa"}, {"res/empty.png", ""}, {"res/c.png", "cc"}, {"res/empty.txt", ""}};
  publish(files);
  start();
  runFor(10);

  // Four files give four progress events, one per file, empty ones included. With the two opening
  // events that puts the last progress at index 5 and success at index 6.
  std::vector<std::string> names = statusNames();
  EXPECT_EQ(names, (std::vector<std::string>{"state", "downloadStart", "progress", "progress", "progress",
                                             "progress", "success"}));
  EXPECT_EQ(std::get<std::string>(status[0].value), "Check updating resource");
  EXPECT_EQ(std::get<std::string>(status[1].value), "0/4");
  // The sizes add up to 4 + 0 + 2 + 0 = 6 bytes, so the last progress must show 6 of 6.
  EXPECT_EQ(std::get<ProgressValue>(status[5].value), (ProgressValue{6, 6}));
  // Success follows the last progress by 1/15 s, which is four frames of 1/60 s.
  EXPECT_NEAR(status[6].time, status[5].time + 1.0 / 15, kEps);
  for (const ServedFile& f : files) EXPECT_EQ(saved(f.path), f.content) << f.path;
  EXPECT_EQ(updater->progress().filesDone, 4);
  EXPECT_TRUE(updater->progress().finished);
  EXPECT_EQ(reportsSent("updateover"), 1);
  EXPECT_EQ(dirs.manifestWrites, 0);  // four saved files are recorded at the end

  // Nothing has been written to md5.txt up to here, so this call alone produces the file that the
  // next line reads.
  updater->updateFinalResInfo();
  EXPECT_EQ(tableOf(saved("md5.txt")), tableOf(manifestOf(files)));
}

// The number of slots is the smaller of the file count and five, and slot i of n starts at 1 + i/n
// seconds. With three files that gives 1.333, 1.667 and 2.0; with eight files five slots start,
// 0.2 s apart.
TEST_F(DownloadSchedulerTest, SlotsStartSpreadOverTheSecondAfterAPause) {
  const std::pair<int, std::vector<double>> cases[] = {
      {1, {2.0}},
      {3, {1 + 1.0 / 3, 1 + 2.0 / 3, 2.0}},
      {5, {1.2, 1.4, 1.6, 1.8, 2.0}},
      {8, {1.2, 1.4, 1.6, 1.8, 2.0}},
  };
  for (const auto& [files, slots] : cases) {
    SCOPED_TRACE(files);
    UpdaterScenario t;
    t.settings.set("LOGLEVEL", 1);  // no reports, so every request in flight is a file
    t.serveManifest(manifestOf(numberedFiles(files)));
    // An answer takes 5 s, longer than the time left in the first run. The earliest slot asks at
    // about 1.25 s and is answered after 6 s, so the first 5 s show one request per slot and no
    // second round.
    t.serveFiles(numberedFiles(files), kMirror, 5.0);
    t.start();
    t.runFor(5);
    auto requests = t.fetches();
    // The first request is the manifest's; what remains are the file requests in the order they
    // started.
    requests.erase(requests.begin());
    ASSERT_EQ(requests.size(), slots.size());
    std::vector<double> times = startTimes(requests);
    for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_NEAR(times[i], kLoad + slots[i] + kStep, kEps) << i;
    // Time enough for the eight-file case to take its second round, so the totals below cover the
    // whole update.
    t.runFor(60);
    EXPECT_EQ(t.sim.http.peakInFlight(), std::min(files, 5));
    EXPECT_EQ(t.count("progress"), files);
    EXPECT_EQ(t.count("success"), 1);
  }
}

TEST_F(DownloadSchedulerTest, PacingSettingsSetTheSlotsAndTheirStarts) {
  // Settings as a build file gives them (numbers) or as the area list's config
  // element leaves them (texts). Where files answer at once, a slot's next
  // request follows its previous one by the step.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, Value>> pacing;
    int files;
    double answerSeconds;
    std::vector<double> starts;  // after loadMd5File
    int peak;
  };
  // A slot's first request comes at SLOTSTART + i/n + DOWNLOADSTEP. One slot with 0.5 and 0.25
  // asks at 0.5 + 1 + 0.25 = 1.75, then again each 0.25 s. Two slots with a step of 0.5 and the
  // default pause of 1 ask at 2.0 and 2.5, then at 2.5 and 3.0. Negative times count as 0, so the
  // clamped row gives 0.5 and 1.0; its two files use two slots whatever the upper bound is.
  const Case cases[] = {
      {"sixteen slots, no step, no pause",
       {{"DOWNLOADSLOTS", 16}, {"DOWNLOADSTEP", 0}, {"SLOTSTART", 0}},
       16,
       5,
       {1 / 16.0, 2 / 16.0, 3 / 16.0, 4 / 16.0, 5 / 16.0, 6 / 16.0, 7 / 16.0, 8 / 16.0, 9 / 16.0, 10 / 16.0,
        11 / 16.0, 12 / 16.0, 13 / 16.0, 14 / 16.0, 15 / 16.0, 1.0},
       16},
      {"one slot from texts",
       {{"DOWNLOADSLOTS", "1"}, {"DOWNLOADSTEP", "0.25"}, {"SLOTSTART", "0.5"}},
       3,
       0,
       {1.75, 2.0, 2.25},
       1},
      {"two slots, step only", {{"DOWNLOADSLOTS", 2}, {"DOWNLOADSTEP", 0.5}}, 4, 0, {2.0, 2.5, 2.5, 3.0}, 2},
      {"out of range is clamped",
       {{"DOWNLOADSLOTS", 40}, {"DOWNLOADSTEP", -3}, {"SLOTSTART", -1}},
       2,
       5,
       {0.5, 1.0},
       2},
      {"not numbers keep the defaults",
       {{"DOWNLOADSLOTS", "many"}, {"DOWNLOADSTEP", "soon"}},
       2,
       5,
       {1.5 + kStep, 2.0 + kStep},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    t.settings.set("LOGLEVEL", 1);  // no reports, so every request is the manifest or a file
    // The settings go in before start(), ahead of the slots being scheduled.
    for (const auto& [name, value] : c.pacing) t.settings.set(name, value);
    t.serveManifest(manifestOf(numberedFiles(c.files)));
    t.serveFiles(numberedFiles(c.files), kMirror, c.answerSeconds);
    t.start();
    t.runFor(20);
    auto requests = t.fetches();
    requests.erase(requests.begin());
    std::vector<double> times = startTimes(requests);
    // The sizes must match before the loop indexes both lists, and a missing or extra request is
    // itself a failure.
    ASSERT_EQ(times.size(), c.starts.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], kLoad + c.starts[i], kEps) << i;
    EXPECT_EQ(t.sim.http.peakInFlight(), c.peak);
    EXPECT_EQ(t.count("progress"), c.files);
    EXPECT_EQ(t.count("success"), 1);
  }
}

// The time-out is 10 s plus the file's size divided by the speed, rounded up to whole seconds.
// 1000 bytes at 300 per second take 3.33 s, which counts as 4 and gives 14; an empty file adds
// nothing at whatever speed.
TEST_F(DownloadSchedulerTest, TimeOutsFollowTheSpeedEstimate) {
  struct Case {
    double size;
    double speed;
    double timeout;
  };
  const Case cases[] = {{0, 200, 10}, {0, 1, 10}, {1000, 200, 15}, {1000, 300, 14}, {1, 3, 11}};
  // Begins with nothing queued, so the requests seen here are those the loop makes itself.
  updater->scheduler().begin({folder()}, {}, {});
  for (const Case& c : cases) {
    updater->scheduler().setSpeed(c.speed);
    // The number of requests so far makes each path distinct. The size reaches the scheduler
    // through the digits after the underscore, as in "sum_1000".
    QueueEntry entry{"res/t" + std::to_string(sim.http.requests().size()) + ".png",
                     "sum_" + std::to_string(static_cast<long>(c.size))};
    updater->scheduler().downloadFile(entry);
    EXPECT_EQ(sim.http.requests().back().timeout, c.timeout) << entry.text() << " at " << c.speed;
  }
}

TEST_F(DownloadSchedulerTest, TheBaseTimeOutIsASettingWithinBounds) {
  // The first file's own share (9 bytes at the speed the manifest's transfer
  // left) rounds up to 1 s on top of the base.
  const std::pair<Value, double> cases[] = {
      {Value(), 11}, {Value(2), 3}, {Value("0.5"), 2}, {Value(1000), 301}, {Value("soon"), 11}};
  // The base is held between 1 and 300 s and falls back to 10 when absent or not a number. So
  // "0.5" becomes 1 + 1 = 2, and 1000 becomes 300 + 1 = 301. A number given as text is accepted
  // like a number.
  for (const auto& [value, timeout] : cases) {
    SCOPED_TRACE(value.isAbsent() ? std::string("absent") : value.isText() ? value.asText() : "a number");
    UpdaterScenario t;
    t.settings.set("LOGLEVEL", 1);
    if (!value.isAbsent()) t.settings.set("DOWNLOADTIMEOUT", value);
    t.serveManifest(manifestOf(numberedFiles(1)));
    t.serveFiles(numberedFiles(1), kMirror, 0);
    t.start();
    t.runFor(5);
    auto requests = t.fetches();
    // The manifest comes first and the single file second, so index 1 below is the file's request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].timeout, timeout);
  }
}

// The new speed is the mean of the old one and the file's own rate, here 1000 bytes over the
// elapsed seconds. After 2 s the rate is 500, so 200 becomes 350. After 0.5 s the elapsed time
// counts as 1, the rate is 1000 and the result 600. 4.2 s count as 4, giving a rate of 250 and a
// speed of 225.
TEST_F(DownloadSchedulerTest, EachSavedFileMovesTheSpeedHalfwayToItsRate) {
  // Started at a whole second; whole seconds elapsed, at least 1.
  const std::pair<double, double> cases[] = {{2.0, 350}, {0.5, 600}, {4.2, 200 + (250 - 200) / 2.0}};
  for (const auto& [seconds, speed] : cases) {
    SCOPED_TRACE(seconds);
    UpdaterScenario t;
    std::string content(1000, 'x');
    t.serveFiles({{"res/a.png", content}}, kMirror, seconds);
    // The scheduler is called without start() here, so the test makes the root folder itself.
    std::filesystem::create_directories(t.root());
    t.updater->scheduler().begin({t.folder()}, {}, {});
    t.updater->scheduler().setSpeed(200);
    t.updater->scheduler().downloadFile({"res/a.png", valueOf(content)});
    t.runFor(10);
    EXPECT_EQ(t.saved("res/a.png"), content);
    EXPECT_DOUBLE_EQ(t.updater->progress().bytesPerSecond, speed);
  }
}

// A status of 404 or 403 is final: the file is not asked for again, yet it counts as done, so the
// update can still succeed. The other answers in the table put the file back in the queue,
// redirects, 304 and a silent server among them.
TEST_F(DownloadSchedulerTest, StatusesOtherThan200FinishOrRequeue) {
  struct Case {
    const char* name;
    SimHttpAnswer first;
    std::size_t fetchesOfB;
    bool bSaved;
  };
  const Case cases[] = {
      {"404 gives the file up", SimHttpAnswer::withStatus(404), 1, false},
      {"403 gives the file up", SimHttpAnswer::withStatus(403), 1, false},
      {"500 requeues", SimHttpAnswer::withStatus(500), 2, true},
      {"503 requeues", SimHttpAnswer::withStatus(503), 2, true},
      {"408 requeues", SimHttpAnswer::withStatus(408), 2, true},
      {"429 requeues", SimHttpAnswer::withStatus(429), 2, true},
      {"304 requeues", SimHttpAnswer::withStatus(304), 2, true},
      {"302 requeues", SimHttpAnswer::withStatus(302), 2, true},
      {"a failure event requeues", SimHttpAnswer::failure(7), 2, true},
      {"a time-out requeues", SimHttpAnswer::silent(), 2, true},
  };
  const std::vector<ServedFile> files = {{"res/a.png", "aaaa"}, {"res/b.png", "bbbbbb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    t.publish(files);
    // A queued answer is used once. The second request for the file gets what publish() serves,
    // which is how a requeued file ends up saved.
    t.sim.http.on(t.folder() + "res/b.png").queue(c.first);
    t.start();
    // Long enough for the silent case, where the request has to run into its time-out of more than
    // 10 s before the file is asked for again.
    t.runFor(60);
    EXPECT_EQ(t.fetchesOf("res/b.png").size(), c.fetchesOfB);
    EXPECT_EQ(t.saved("res/b.png"), c.bSaved ? "bbbbbb" : "<missing>");
    // A file that was given up must not be recorded, even though it counts as done.
    EXPECT_EQ(t.updater->scheduler().localManifest().count("res/b.png"), c.bSaved ? 1u : 0u);
    EXPECT_EQ(t.saved("res/a.png"), "aaaa");
    EXPECT_EQ(t.count("success"), 1);
    // Both files are done in each case, including those where the second was given up.
    EXPECT_EQ(t.updater->progress().filesDone, 2);
    // The last event is success, so the one before it is the final progress. The total stays at 4
    // + 6 = 10 bytes, while a given-up file leaves the downloaded part at 4.
    const ProgressValue last = std::get<ProgressValue>(t.status[t.status.size() - 2].value);
    EXPECT_EQ(last.total, 10);
    EXPECT_EQ(last.downloaded, c.bSaved ? 10 : 4);
  }
}

TEST_F(DownloadSchedulerTest, TenFailuresRaiseTheAlertOnceAndReconnectFinishes) {
  const std::vector<ServedFile> files = {
      {"res/a.png", "served"}, {"res/b.png", "served"}, {"res/c.png", "served"}};
  serveManifest(manifestOf(files));
  // The reference is kept so that the same route can be switched to good answers later in the
  // test.
  auto& broken = sim.http.onPrefix(folder() + "res/").always(SimHttpAnswer::failure(7, 0.3));
  start();
  runFor(30);
  ASSERT_EQ(alertTimes.size(), 1u);
  const sim::SimAlert* alert = sim.device.pendingAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->request.title, "Update Info");
  EXPECT_EQ(alert->request.message, "Resource download error. Please check your internet connection.");
  EXPECT_EQ(alert->request.buttons, (std::vector<std::string>{"Reconnect", "Quit"}));
  EXPECT_TRUE(updater->progress().alertShowing);
  // The count may pass ten, because requests of other slots that are already in flight can still
  // fail after the tenth failure.
  EXPECT_GE(DownloadSchedulerProbe::errorCount(updater->scheduler()), 10);
  const std::size_t before = fileFetches().size();
  runFor(30);
  EXPECT_EQ(fileFetches().size(), before);  // every slot ended
  EXPECT_EQ(alertTimes.size(), 1u);

  broken.always(SimHttpAnswer::ok("served", 1.0));  // long enough for each slot to take one
  // Taken right before the press, since the restarted slots are timed from that moment.
  const double pressed = sim.clock.now();
  sim.device.press(1);
  runFor(30);
  auto after = fileFetches();
  after.erase(after.begin(), after.begin() + static_cast<long>(before));
  // Exactly one request per file: the failed entries all survived the alert, and none was queued
  // twice.
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The restart follows the same schedule as a first start, pause included. For three slots the
    // first request comes 1/30 + 1 + 1/3 + 1/60, about 1.383 s, after the press.
    EXPECT_NEAR(after[i].startTime, pressed + kLoad + 1 + (i + 1) / 3.0 + kStep, kEps) << i;
  }
  for (const ServedFile& f : files) EXPECT_EQ(saved(f.path), "served");
  EXPECT_EQ(count("success"), 1);
  EXPECT_FALSE(updater->progress().alertShowing);
}

TEST_F(DownloadSchedulerTest, AFolderThatVanishesDuringTheUpdateIsMadeAgainForTheFilesAfter) {
  // Folders are made once per update, not before every file; a save that
  // fails because its folder went makes them again on its retry.
  std::vector<ServedFile> files = numberedFiles(12);
  publish(files);
  start();
  // Bounds the wait in simulated time, so an update that never progresses fails the assertion
  // below instead of looping for good.
  const double deadline = sim.clock.now() + 30;
  while (count("progress") == 0 && sim.clock.now() < deadline) runFor(0.05);
  ASSERT_GE(count("progress"), 1);
  // This removes the files saved so far as well, so the checks further down are limited to files
  // requested after this point.
  std::filesystem::remove_all(root() + "res");
  const std::size_t before = fileFetches().size();
  runFor(60);

  // The failed saves must be repaired by their retries before ten failures in a row bring up the
  // alert.
  EXPECT_TRUE(alertTimes.empty());
  ASSERT_EQ(count("success"), 1);
  auto after = fileFetches();
  after.erase(after.begin(), after.begin() + static_cast<long>(before));
  ASSERT_FALSE(after.empty());
  // Matches a request to its file by the end of the address. The "res/" in the path keeps names
  // apart: an address ending in "res/f11.png" does not end in "res/f1.png".
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (const sim::SimHttpRecord& r : after) {
    for (const ServedFile& f : files) {
      if (endsWith(r.url, f.path)) {
        EXPECT_EQ(saved(f.path), f.content) << f.path;
      }
    }
  }
}

TEST_F(DownloadSchedulerTest, AFullStorageStopsAtOneAlertAndReconnectFinishesOnceSpaceIsFreed) {
  // Six plain files and a compressed one the client inflates; the storage
  // fills once a file is in.
  std::vector<ServedFile> files = numberedFiles(6);
  files.push_back({"script/main.lua", "print('hi')"});
  publish(files);
  start();
  const double deadline = sim.clock.now() + 30;
  while (count("progress") == 0 && sim.clock.now() < deadline) runFor(0.05);
  ASSERT_GE(count("progress"), 1);
  // Set only after one file is in, so the update is stopped midway with some files saved and
  // others still to come.
  sim.http.storageFull = true;
  runFor(30);

  ASSERT_EQ(alertTimes.size(), 1u);  // not one per failed save
  const sim::SimAlert* alert = sim.device.pendingAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->request.title, "Update Info");
  // Only part of the message is matched. It must name the storage, since the connection message
  // would send the player looking in the wrong place.
  EXPECT_NE(alert->request.message.find("storage is full"), std::string::npos) << alert->request.message;
  EXPECT_EQ(alert->request.buttons, (std::vector<std::string>{"Reconnect", "Quit"}));
  const std::size_t before = fileFetches().size();
  // Seven files give a limit of 14 requests, which repeated retries of the failing saves would
  // soon pass.
  EXPECT_LT(before, 2 * files.size());  // no file was tried again and again
  runFor(30);
  EXPECT_EQ(fileFetches().size(), before);  // every slot stopped
  EXPECT_EQ(count("success"), 0);
  // Whatever md5.txt records by now stands on disk as recorded.
  ManifestMap recorded;
  // With this few files md5.txt may not have been written yet, and then the table stays empty and
  // the loop below has nothing to check.
  if (std::filesystem::is_regular_file(root() + "md5.txt")) recorded = tableOf(saved("md5.txt"));
  // The check runs one way: a saved file may still be unrecorded, but a recorded one must be on
  // disk with its full content.
  for (const ServedFile& f : files) {
    if (recorded.count(f.path)) {
      EXPECT_EQ(saved(f.path), f.content) << f.path;
    }
  }

  // Space is freed before the press, because Reconnect starts the downloads again and they would
  // meet the same full storage.
  sim.http.storageFull = false;
  sim.device.press(1);
  runFor(60);
  // Still the one alert from before, so the second attempt raised none.
  EXPECT_EQ(alertTimes.size(), 1u);
  ASSERT_EQ(count("success"), 1);
  for (const ServedFile& f : files) EXPECT_EQ(saved(f.path), f.content) << f.path;
  updater->updateFinalResInfo();
  EXPECT_EQ(tableOf(saved("md5.txt")), tableOf(manifestOf(files)));
}

TEST_F(DownloadSchedulerTest, QuitOnTheDownloadAlertEndsTheProcess) {
  serveManifest(manifestOf(numberedFiles(2)));
  sim.http.onPrefix(folder() + "res/").always(SimHttpAnswer::failure(7));
  start();
  runFor(30);
  ASSERT_EQ(alertTimes.size(), 1u);
  // Buttons count from 1 in the order of the request, so 2 is "Quit" and 1, pressed in other
  // tests, is "Reconnect".
  sim.device.press(2);
  EXPECT_TRUE(sim.script.exited());
  EXPECT_EQ(sim.script.exitCode(), kExitByDialog);
  EXPECT_FALSE(updater->progress().alertShowing);
}

TEST_F(DownloadSchedulerTest, ASaveBeforeTheNextStepResetsTheFailureCount) {
  // Answers in request order, whichever file asks. The first slot fails every
  // 1/15 s; the second slot's single request (the ninth) is saved between the
  // first slot's 7th and 8th failures. Fourteen failures in all, never ten in
  // a row.
  serveManifest(manifestOf({{"res/a.png", "saved"}, {"res/b.png", "saved"}}));
  auto& route = sim.http.onPrefix(folder() + "res/");
  // An answer after 0.05 s plus the 1/60 s step makes the 1/15 s rhythm. The slots start half a
  // second apart, which lets the first one make eight requests before the second makes its first.
  for (int i = 0; i < 8; ++i) route.queue(SimHttpAnswer::withStatus(304, "", 0.05));
  route.queue(SimHttpAnswer::ok("saved"));
  for (int i = 0; i < 6; ++i) route.queue(SimHttpAnswer::withStatus(304, "", 0.05));
  route.always(SimHttpAnswer::ok("saved"));
  start();
  runFor(30);
  // Eight failures, the second slot's save, six more failures and the last save make 8 + 1 + 6 + 1
  // = 16. After the reset the eighth failure counts as the first, so the longest later run is
  // seven.
  EXPECT_EQ(fileFetches().size(), 16u);
  EXPECT_TRUE(alertTimes.empty());
  EXPECT_EQ(count("success"), 1);
  // The final save clears the count as well.
  EXPECT_EQ(DownloadSchedulerProbe::errorCount(updater->scheduler()), 0);
}

TEST_F(DownloadSchedulerTest, EntriesTakenWhenTheAlertComesUpAreNotLost) {
  // Two queued entries; a slot takes the first (its request is due 1/60 s
  // later) and, before that start, another slot's step finds ten failures.
  const std::vector<ServedFile> files = {{"res/a.png", "aaaa"}, {"res/b.png", "bb"}};
  serveFiles(files);
  // The manifest never answers: the fetch only sets the mirror and the handler.
  sim.http.on(folder() + "md5en_US.zip").always(SimHttpAnswer::silent());
  start();
  // Counted here so that later growth can only come from requests made after the manifest's.
  const std::size_t manifestFetches = fetches().size();
  DownloadScheduler& scheduler = updater->scheduler();
  // The manifest text is handed over by the test in place of the answer that never comes, which
  // fills the queue without waiting for a download.
  ASSERT_TRUE(updater->fetch().readMd5File(manifestOf(files)));
  // A reference, so the checks below see the live queue after each step.
  const auto& queue = DownloadSchedulerProbe::queue(scheduler);
  // A copy, because the entry leaves the queue on the next line.
  const QueueEntry first = queue.front();
  scheduler.downloadNextFile();
  ASSERT_EQ(queue.size(), 1u);
  // Sets up the state that ten failures would leave, while the first entry's request is still
  // waiting for its start.
  DownloadSchedulerProbe::setErrorCount(scheduler, 10);
  scheduler.downloadNextFile();
  ASSERT_EQ(alertTimes.size(), 1u);
  // The taken entry is back, and at the front, so the order of the queue is as it was before the
  // step.
  EXPECT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.front(), first);
  runFor(10);
  EXPECT_EQ(fetches().size(), manifestFetches);  // the cancelled start did not run

  // The manifest address still never answers, so the files saved after this press can come only
  // from the entries put back in the queue.
  sim.device.press(1);
  runFor(10);
  for (const ServedFile& f : files) EXPECT_EQ(saved(f.path), f.content);
  EXPECT_EQ(count("success"), 1);
}

// A body that arrives but cannot be stored counts as a failure just like a failed request, so it
// ends in the same alert and not in endless retries.
TEST_F(DownloadSchedulerTest, AFileThatCannotBeSavedReachesTheAlert) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    bool clientUnzips;
    bool nothingWritten;  // the sim client leaves an empty file for an empty body
  };
  // The rows cover both places where inflating can fail, in the client and in the updater, then a
  // target that cannot be replaced and a body shorter than listed.
  const Case cases[] = {
      {"body that does not inflate, client unzips", "script/a.lua", "not zlib", true, true},
      {"body that does not inflate, inflated here", "script/a.lua", "not zlib", false, true},
      {"a directory stands under the name", "res/dir.png", "bytes", true, true},
      {"an empty body for a file with a size", "res/a.png", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    t.sim.http.setOffersUnzipToFile(c.clientUnzips);
    // One file means one slot, so failures come strictly one after another and the number of
    // requests can be checked exactly.
    t.serveManifest(c.path + "@sum_5");
    t.sim.http.on(t.folder() + c.path).always(SimHttpAnswer::ok(c.body));
    // The body has the listed five bytes, which leaves the directory under the file's name as the
    // reason the save fails.
    if (c.path == "res/dir.png") std::filesystem::create_directories(t.root() + c.path + "/");
    t.start();
    t.runFor(60);
    EXPECT_EQ(t.alertTimes.size(), 1u);
    // The step after the tenth failure still saw nine.
    EXPECT_EQ(t.fetchesOf(c.path).size(), 11u);
    EXPECT_EQ(t.count("success"), 0);
    EXPECT_EQ(t.updater->scheduler().localManifest().count(c.path), 0u);
    if (c.nothingWritten) {
      // Asks for a regular file and not for mere existence, since in one case a directory does
      // stand under that name.
      EXPECT_FALSE(std::filesystem::is_regular_file(t.root() + c.path));
    }
  }
}

TEST_F(DownloadSchedulerTest, PathsThatCouldLeaveTheRootAreNeverFetched) {
  using namespace std::string_literals;
  // These paths climb out, start at the file system's root, use backslashes, contain a zero byte
  // or name no file. The s suffix keeps the bytes after the zero byte, which a plain literal would
  // cut off.
  const std::vector<std::string> unsafe = {"../evil.png",    "/tmp/abs.png", "res\\..\\x.png",
                                           "res/nul\0.png"s, "res/",         "res/../../evil.png"};
  // Entries are a path, "@" and a value, each ended by a carriage return.
  std::string manifest = "res/ok.png@" + valueOf("ok") + "\r";
  for (const std::string& p : unsafe) manifest += p + "@sum_3\r";
  serveManifest(manifest);
  serveFiles({{"res/ok.png", "ok"}});
  // Gives other addresses an answer too, so a request for a refused path would bring back a body
  // and show up in the checks instead of just failing.
  sim.http.onPrefix("http://").always(SimHttpAnswer::ok("evil"));
  start();
  runFor(30);
  ASSERT_EQ(fileFetches().size(), 1u);
  EXPECT_EQ(fileFetches()[0].url, folder() + "res/ok.png");
  // The six refused paths are counted in the total and as done, 1 + 6 = 7. Were they left undone,
  // the update could not reach its end.
  EXPECT_EQ(updater->progress().filesTotal, 7);
  EXPECT_EQ(updater->progress().filesDone, 7);
  EXPECT_EQ(count("success"), 1);
  EXPECT_TRUE(alertTimes.empty());
  // Both "../evil.png" and "res/../../evil.png" resolve to the folder above the root.
  EXPECT_FALSE(std::filesystem::exists(sim.writableDir() + "evil.png"));
  EXPECT_FALSE(std::filesystem::exists(sim.root() + "evil.png"));
  EXPECT_EQ(updater->scheduler().localManifest().count("../evil.png"), 0u);
}

TEST_F(DownloadSchedulerTest, PathsTheFileSystemCannotHoldAreSkippedWithTheReason) {
  std::vector<std::string> logged;
  // Captures log lines in a local vector. The sink has to be removed before the vector goes out of
  // scope, or later logging would write through a dangling reference.
  log::setSink([&logged](const std::string& line) { logged.push_back(line); });
  // Sits exactly on the limit for one name. The folder string after it grows by 201 bytes a time
  // until root and folders together pass the limit for a whole path.
  const std::string longest(kMaxStoredNameBytes, 'n');
  std::string deep;
  while (root().size() + deep.size() <= kMaxStoredPathBytes) deep += std::string(200, 'd') + "/";
  struct Case {
    std::string path;
    bool fetched;
  };
  // The limit applies to each piece of the path and to the path as a whole, so an overlong folder
  // name is refused just like an overlong file name.
  const Case cases[] = {
      {"res/" + longest, true},                          // a name as long as it can be
      {"res/" + longest + "x", false},                   // one byte more
      {"res/" + longest + "x/a.png", false},             // a folder's name
      {deep + "a.png", false},                           // a path past the limit
      {"res/" + std::string(300, 'n') + ".png", false},  // a 300-byte name
  };
  std::string manifest;
  for (const Case& c : cases) manifest += c.path + "@" + valueOf("x") + "\r";
  serveManifest(manifest);
  for (const Case& c : cases) sim.http.on(folder() + c.path).always(SimHttpAnswer::ok("x"));
  start();
  runFor(30);
  log::setSink(nullptr);
  // The length is printed on failure instead of the path, which can run to thousands of
  // characters.
  for (const Case& c : cases) {
    EXPECT_EQ(fetchesOf(c.path).size(), c.fetched ? 1u : 0u) << c.path.size();
    EXPECT_EQ(updater->scheduler().localManifest().count(c.path), c.fetched ? 1u : 0u) << c.path.size();
  }
  // One file fetched and four skipped make five done, so skipped files do not hold the update
  // back.
  EXPECT_EQ(updater->progress().filesDone, 5);
  EXPECT_EQ(count("success"), 1);
  EXPECT_TRUE(alertTimes.empty());
  auto said = [&logged](const std::string& words) {
    return std::count_if(logged.begin(), logged.end(),
                         [&words](const std::string& l) { return l.find(words) != std::string::npos; });
  };
  // One line for each of the four skipped paths, and none for the name that just fits.
  EXPECT_EQ(said("the file system allows"), 4);
  // The 300 letters plus ".png" make 304 bytes; the limit is measured on the name with its
  // extension.
  EXPECT_EQ(said("a name in its path is 304 bytes long"), 1);
}

TEST_F(DownloadSchedulerTest, LocalePiecesAreDroppedFromTheSavePath) {
  const std::vector<ServedFile> files = {
      {"res/en-US/ui/a.png", "a"}, {"res/zh-CN/en-US/b.png", "b"}, {"en-US/c.png", "c"}};
  // At most one locale piece goes, the first one below the top folder: "res/zh-CN/en-US/b.png"
  // keeps its "en-US". A locale at the very start of the path stays.
  const std::pair<const char*, const char*> savedAs[] = {{"res/en-US/ui/a.png", "res/ui/a.png"},
                                                         {"res/zh-CN/en-US/b.png", "res/en-US/b.png"},
                                                         {"en-US/c.png", "en-US/c.png"}};
  publish(files);
  start();
  runFor(10);
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto [path, as] = savedAs[i];
    EXPECT_EQ(fetchesOf(path).size(), 1u) << path;
    EXPECT_EQ(saved(as), files[i].content) << as;
    // The value is recorded under the listed path and under the path it was saved as, so a lookup
    // by either name finds it.
    EXPECT_EQ(updater->scheduler().localManifest().get(path).value_or("<none>"), valueOf(files[i].content));
    EXPECT_EQ(updater->scheduler().localManifest().get(as).value_or("<none>"), valueOf(files[i].content));
  }
  // The file must not exist a second time under its listed path.
  EXPECT_EQ(saved("res/en-US/ui/a.png"), "<missing>");
}

TEST_F(DownloadSchedulerTest, NamesWithAnyBytesAreFetchedAndSavedUnderTheirOwnNames) {
  // The mirror holds each file under its own name; the request asks for it
  // with every piece percent-encoded.
  const std::pair<ServedFile, const char*> files[] = {
      {{"ui/a b.png", "space"}, "ui/a%20b.png"},
      {{"ui/what?.png", "question"}, "ui/what%3F.png"},
      {{"ui/hash#1.png", "hash"}, "ui/hash%231.png"},
      {{"ui/100%.png", "percent"}, "ui/100%25.png"},
      {{"ui/c++.png", "plus"}, "ui/c%2B%2B.png"},
      {{"ui/\xE4\xB8\xAD\xE6\x96\x87.png", "utf-8"}, "ui/%E4%B8%AD%E6%96%87.png"},
      {{"my script/start up.lua", "return 1"}, "my%20script/start%20up.lua"},
  };
  std::vector<ServedFile> listed;
  // Answers are registered under the encoded address alone, so a request with the plain name would
  // not get this body. The slashes stay as they are because each piece is encoded by itself, and a
  // UTF-8 character becomes one escape per byte, three for each of the two here.
  for (const auto& [file, address] : files) {
    listed.push_back(file);
    // The script is of a compressed kind and has to be served deflated, while the pictures go out
    // as they are.
    std::string body = isCompressedKind(file.path) ? deflateWhole(file.content) : file.content;
    sim.http.on(folder() + address).always(sim::SimHttpAnswer::ok(body));
  }
  serveManifest(manifestOf(listed));
  start();
  runFor(10);
  for (const auto& [file, address] : files) {
    EXPECT_EQ(sim.http.requestsTo(folder() + address).size(), 1u) << address;
    // The encoding is for the request only; on disk and in the local manifest the name is the
    // plain one.
    EXPECT_EQ(saved(file.path), file.content) << file.path;
    EXPECT_EQ(updater->scheduler().localManifest().get(file.path).value_or("<none>"), valueOf(file.content));
  }
  EXPECT_EQ(count("success"), 1);
}

TEST_F(DownloadSchedulerTest, CompressedKindsAreStoredInflatedAndTheRestAsServed) {
  const std::vector<ServedFile> inflated = {
      {"script/a.lua", "return 1"}, {"cfg/b.txt", "text"}, {"ui/c.plist", "<plist/>"}};
  // Served as zlib streams, stored byte for byte all the same.
  const std::vector<std::string> raw = {"cfg/D.TXT", "cfg/README", "ui/e.png"};
  // Runs with a client that inflates while saving and with one that cannot, and the files on disk
  // must come out the same.
  for (bool clientUnzips : {true, false}) {
    SCOPED_TRACE(clientUnzips);
    UpdaterScenario t;
    t.sim.http.setOffersUnzipToFile(clientUnzips);
    std::vector<ServedFile> all = inflated;
    // The content is a valid zlib stream, so inflating it by mistake would succeed and show up as
    // different bytes on disk.
    for (const std::string& p : raw) all.push_back({p, deflateWhole("zlib of " + p)});
    t.publish(all);
    t.start();
    t.runFor(10);
    EXPECT_EQ(t.updater->fetch().nativeUnzip(), clientUnzips);
    for (const ServedFile& f : inflated) {
      EXPECT_EQ(t.saved(f.path), f.content) << f.path;
      ASSERT_EQ(t.fetchesOf(f.path).size(), 1u);
      // Only what the client saves itself may be streamed to its target.
      EXPECT_EQ(t.fetchesOf(f.path)[0].downloadTarget, clientUnzips ? t.root() + f.path : "") << f.path;
    }
    for (const std::string& p : raw) {
      EXPECT_EQ(t.saved(p), deflateWhole("zlib of " + p)) << p;
      // Files stored as served go straight to disk with either client.
      EXPECT_EQ(t.fetchesOf(p)[0].downloadTarget, t.root() + p) << p;
    }
    EXPECT_EQ(t.count("success"), 1);
  }
}

TEST_F(DownloadSchedulerTest, TheLocalManifestIsWrittenOnceTheFilesPastAHundredAreOnDisk) {
  struct Case {
    int files;
    int writesWhileDownloading;
    int writesAfterTheEnd;
  };
  // Past a hundred saved files the flusher is asked for them; the commit comes
  // at a later saved file (or a frame later) once they are on disk, without
  // waiting. An update whose last file is the one past a hundred records it
  // with the end's write instead. Writes after the first of an update append
  // their records; the end writes the file whole.
  const Case cases[] = {{100, 0, 1}, {101, 0, 1}, {102, 1, 2}, {202, 1, 2}, {203, 2, 3}};
  // A batch fills at 101 files and needs a later file to be committed during the update. With 102
  // files the last one does that. 202 files fill a second batch, but with the very last file, so
  // it is left to the end's write; one more file, 203, gives a second write on the way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    UpdaterScenario t;
    t.settings.set("LOGLEVEL", 1);
    t.publish(numberedFiles(c.files));
    t.start();
    t.runFor(120);
    ASSERT_EQ(t.count("success"), 1);
    EXPECT_EQ(t.dirs.manifestWrites, c.writesWhileDownloading);
    t.updater->updateFinalResInfo();
    EXPECT_EQ(t.dirs.manifestWrites, c.writesAfterTheEnd);
    ManifestMap recorded;
    // However many writes it took, reading the file back must give one record per file, with none
    // lost or doubled between them.
    EXPECT_EQ(md52table(recorded, t.saved("md5.txt")).size(), static_cast<std::size_t>(c.files));
  }
}

// Two files are far below a batch, so the single write seen here comes from the failure event and
// not from the count.
TEST_F(DownloadSchedulerTest, AFailureEventWritesUnrecordedFilesBeforeTheNextStep) {
  // In request order: the first file is saved, the next request fails once
  // and is then served.
  serveManifest(manifestOf({{"res/a.png", "x"}, {"res/b.png", "y"}}));
  sim.http.onPrefix(folder() + "res/")
      .queue(SimHttpAnswer::ok("x"))
      .queue(SimHttpAnswer::failure(7, 0.5))
      .always(SimHttpAnswer::ok("y"));
  start();
  runFor(30);
  EXPECT_EQ(count("success"), 1);
  // The first file, the failed request and its repeat.
  EXPECT_EQ(fileFetches().size(), 3u);
  EXPECT_EQ(dirs.manifestWrites, 1);
  ManifestMap recorded;
  // The file holds the first record alone, because the second file was saved after the write and
  // updateFinalResInfo() is not called here.
  EXPECT_EQ(md52table(recorded, saved("md5.txt")).size(), 1u);
}

}  // namespace
}  // namespace preflight::test
