// Downloaded files reach their real names through ResourceCommit: checked
// bodies are staged, records of replaced files are retracted first, and no
// instant has a record that speaks for other bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "UpdaterScenario.h"
#include "support/RootCheck.h"

namespace preflight::test {
namespace {

using sim::SimHttpAnswer;
using testing::checkRecords;
using testing::checkServed;
using testing::RootFile;

// A release of n files: every third one is the same in each version, the rest
// change; every fourth is of a compressed kind.
std::vector<ServedFile> release(int version, int n) {
  std::vector<ServedFile> files;
  for (int i = 0; i < n; ++i) {
    std::string path = "res/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + (i % 4 ? ".png" : ".txt");
    std::string content = i % 3 == 0 ? "same " + std::to_string(i)
                                     : "v" + std::to_string(version) + " of " + std::to_string(i) +
                                           std::string(static_cast<std::size_t>(i % 5 * version), '.');
    files.push_back({path, content});
  }
  return files;
}

// Runs the update to its end with the version record, as the loading scene
// would, and answers the download alert with "Reconnect".
void updateToTheEnd(UpdaterScenario& t) {
  t.start();
  for (int round = 0; round < 20 && t.count("success") == 0; ++round) {
    t.runFor(60);
    if (t.sim.device.pendingAlert()) t.sim.device.press(1);
  }
  ASSERT_EQ(t.count("success"), 1);
  t.updater->updateFinalResInfo();
}

TEST(ResourceCommitTest, NoInstantHasARecordForOtherBytes) {
  struct Case {
    const char* name;
    bool shipped;  // the device starts from the app package's manifest
    int from;
    int to;
  };
  const Case cases[] = {
      {"an update over md5.txt", false, 1, 2},
      {"a rollback over md5.txt", false, 2, 1},
      {"an update over the shipped manifest", true, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    const std::vector<ServedFile> before = release(c.from, 230), after = release(c.to, 230);
    if (c.shipped) {
      for (const ServedFile& f : before) t.sim.addAppFile(f.path, f.content);
      t.sim.addAppFile("md5.txt", UpdaterScenario::manifestOf(before));
    } else {
      t.publish(before);
      updateToTheEnd(t);
      ASSERT_TRUE(checkServed(t.root(), before).mismatches.empty());
      t.scene->stopAllActions();
      t.makeUpdater();
      t.status.clear();
    }

    // Faults on the way, so that failure events commit mid-update too.
    t.publish(after);
    for (std::size_t i = 1; i < after.size(); i += 17) {
      t.sim.http.on(t.folder() + after[i].path)
          .queue(SimHttpAnswer::failure(7))
          .queue(SimHttpAnswer::withStatus(503))
          .queue(SimHttpAnswer::ok(after[i].content.substr(1)));  // short by one byte
    }
    std::vector<std::string> faults;
    int instants = 0;
    t.dirs.afterRename = [&](const std::string&) {
      ++instants;
      for (const std::string& m : checkRecords(t.root(), t.sim.appRoot()).mismatches) faults.push_back(m);
    };
    updateToTheEnd(t);
    t.dirs.afterRename = nullptr;
    EXPECT_GT(instants, 150);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
    testing::RootCheck end = checkServed(t.root(), after, t.sim.appRoot());
    EXPECT_TRUE(end.mismatches.empty()) << end.mismatches.front();
    EXPECT_TRUE(testing::temporariesUnder(t.root()).empty());
  }
}

TEST(ResourceCommitTest, ABodyThatIsNotItsRecordIsNeverSaved) {
  const std::string big(3000, 'z');
  struct Case {
    const char* name;
    std::string path;
    std::string record;  // what the manifest lists
    SimHttpAnswer bad;
  };
  const std::string packed = "script/a.lua";
  const Case cases[] = {
      {"a short body", "res/a.png", "12345", SimHttpAnswer::ok("1234")},
      {"a long body", "res/a.png", "12345", SimHttpAnswer::ok("123456")},
      {"a body for an empty record", "res/a.png", "", SimHttpAnswer::ok("x")},
      {"a stream that inflates short", packed, "12345", SimHttpAnswer::ok(deflateWhole("1234"))},
      {"a stream that inflates long", packed, "12345", SimHttpAnswer::ok(deflateWhole(big))},
      {"a stream cut off", packed, big, SimHttpAnswer::ok(deflateWhole(big).substr(0, 8))},
      {"a body past zlib's bound", packed, "12345", SimHttpAnswer::ok(std::string(100, 'x'))},
  };
  for (bool clientUnzips : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (clientUnzips ? ", client unzips" : ", inflated here"));
      UpdaterScenario t;
      t.sim.http.setOffersUnzipToFile(clientUnzips);
      t.serveManifest(c.path + "@" + UpdaterScenario::valueOf(c.record));
      bool compressed = isCompressedKind(c.path);
      t.sim.http.on(t.folder() + c.path)
          .queue(c.bad)
          .always(SimHttpAnswer::ok(compressed ? deflateWhole(c.record) : c.record));
      std::vector<std::string> seen;
      t.dirs.afterRename = [&](const std::string& to) {
        if (to == t.root() + c.path) seen.push_back(t.saved(c.path));
      };
      t.start();
      t.runFor(60);
      // The bad answer failed like a broken transfer; the good one was saved.
      ASSERT_EQ(t.fetchesOf(c.path).size(), 2u);
      EXPECT_EQ(DownloadSchedulerProbe::errorCount(t.updater->scheduler()), 0);
      EXPECT_EQ(seen, std::vector<std::string>{c.record});
      EXPECT_EQ(t.saved(c.path), c.record);
      EXPECT_EQ(t.count("success"), 1);
    }
  }
}

TEST(ResourceCommitTest, ABodyThatNeverMatchesReachesTheAlertWithNothingSaved) {
  UpdaterScenario t;
  t.serveManifest("res/a.png@" + UpdaterScenario::valueOf("12345"));
  t.sim.http.on(t.folder() + "res/a.png").always(SimHttpAnswer::ok("1234"));
  t.start();
  t.runFor(60);
  EXPECT_EQ(t.alertTimes.size(), 1u);
  EXPECT_EQ(t.fetchesOf("res/a.png").size(), 11u);
  EXPECT_EQ(t.saved("res/a.png"), "<missing>");
  EXPECT_EQ(t.updater->scheduler().localManifest().count("res/a.png"), 0u);
  EXPECT_TRUE(testing::temporariesUnder(t.root()).empty());
}

TEST(ResourceCommitTest, TheStoredVersionStopsVouchingOnceFilesAreReplaced) {
  UpdaterScenario t;
  t.sim.store.set("resversion", "1.2.0_1.0.4");
  const std::vector<ServedFile> files = release(1, 3);
  t.publish(files);
  std::vector<std::string> storedAtRename;
  t.dirs.afterRename = [&](const std::string& to) {
    if (to.find("md5.txt") == std::string::npos) storedAtRename.push_back(*t.sim.store.get("resversion"));
  };
  updateToTheEnd(t);
  ASSERT_EQ(storedAtRename.size(), files.size());
  for (const std::string& s : storedAtRename) EXPECT_EQ(s, "1.2.0_incomplete");
  EXPECT_EQ(*t.sim.store.get("resversion"), "1.2.0_1.0.5");
}

// What a crash leaves on disk is what was synced: each file's data once
// synced, each name once its folder was synced after the rename. Walking the
// trace of those calls, every md5.txt that takes its name may list a file
// moved in by this update only when both had happened before.
TEST(ResourceCommitTest, Md5TxtNeverListsAFileWhoseDataAndNameAreNotOnDisk) {
  UpdaterScenario t;
  const std::vector<ServedFile> before = release(1, 230), after = release(2, 230);
  t.publish(before);
  updateToTheEnd(t);
  t.scene->stopAllActions();
  t.makeUpdater();
  t.status.clear();
  t.publish(after);
  for (std::size_t i = 1; i < after.size(); i += 29) {
    t.sim.http.on(t.folder() + after[i].path).queue(SimHttpAnswer::failure(7));
  }
  t.dirs.calls.clear();
  updateToTheEnd(t);

  struct MovedIn {
    std::size_t at;
    bool dataSynced;
  };
  std::map<std::string, std::size_t> lastSync;  // path -> index of its latest sync
  std::map<std::string, MovedIn> movedIn;       // real path -> its latest rename into place
  std::vector<std::string> faults;
  int checked = 0;
  const std::vector<DirsCall>& calls = t.dirs.calls;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const DirsCall& c = calls[i];
    if (c.op == DirsCall::Sync) {
      lastSync[c.path] = i;
      continue;
    }
    if (c.op == DirsCall::Rename && c.to != t.root() + "md5.txt") {
      movedIn[c.to] = {i, lastSync.count(c.path) > 0};
      continue;
    }
    ManifestMap listed;
    md52table(listed, c.content);
    for (const auto& record : listed) {
      const std::string path(record.first);
      auto moved = movedIn.find(t.root() + path);
      if (moved == movedIn.end()) continue;
      ++checked;
      const std::string dir = t.root() + path.substr(0, path.rfind('/') + 1);
      auto dirSync = lastSync.find(dir);
      if (!moved->second.dataSynced) faults.push_back(path + ": listed before its data was synced");
      if (dirSync == lastSync.end() || dirSync->second < moved->second.at)
        faults.push_back(path + ": listed before its name was synced");
    }
  }
  EXPECT_GE(checked, 150);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
  EXPECT_TRUE(t.flusher.pending().empty());
}

// A file whose data the disk refuses to sync never gets its real name or a
// record; the next update fetches it again.
TEST(ResourceCommitTest, AFileThatCannotBeSyncedIsNeitherMovedInNorRecorded) {
  UpdaterScenario t;
  const std::vector<ServedFile> files = release(1, 12);
  t.publish(files);
  const std::string refused = files[5].path;
  t.flusher.refused.insert(ResourceCommit::stagingPathFor(t.root() + refused));
  updateToTheEnd(t);
  EXPECT_EQ(t.saved(refused), "<missing>");
  ManifestMap recorded;
  md52table(recorded, t.saved("md5.txt"));
  EXPECT_EQ(recorded.count(refused), 0u);
  EXPECT_EQ(recorded.count(files[4].path), 1u);
  EXPECT_TRUE(testing::temporariesUnder(t.root()).empty());

  t.flusher.refused.clear();
  t.scene->stopAllActions();
  t.makeUpdater();
  t.status.clear();
  std::size_t fetchedBefore = t.fetchesOf(refused).size();
  updateToTheEnd(t);
  EXPECT_EQ(t.fetchesOf(refused).size(), fetchedBefore + 1);
  EXPECT_EQ(t.saved(refused), files[5].content);
}

// The local manifest's table as a reader of its format sees it.
std::map<std::string, std::string> tableOf(const std::string& text) {
  ManifestMap map;
  md52table(map, text);
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : map) out.emplace(std::string(key), std::string(value));
  return out;
}
std::map<std::string, std::string> tableOf(const ManifestMap& map) { return tableOf(manifestText(map)); }

// A device that holds n files <dir>f<i>.png ("old <i>") recorded in md5.txt;
// returns its table.
ManifestMap oldFiles(UpdaterScenario& t, const std::string& dir, int n) {
  std::string base;
  for (int i = 0; i < n; ++i) {
    std::string path = dir + "f" + std::to_string(i) + ".png";
    t.dirs.write(t.root() + path, "old " + std::to_string(i), "wb");
    base += (base.empty() ? "" : "\r") + path + "@" + UpdaterScenario::valueOf("old " + std::to_string(i));
  }
  t.dirs.write(t.root() + "md5.txt", base, "wb");
  ManifestMap manifest;
  md52table(manifest, base);
  return manifest;
}

// Between whole writes md5.txt grows by appended records; at every commit a
// reader sees the table a whole write would have given, and the end of the
// update leaves exactly the whole write's bytes.
TEST(ResourceCommitTest, AppendedRecordsReadAsTheWholeManifestAtEveryCommit) {
  UpdaterScenario t;
  FileStore store(t.sim.fs, t.dirs, t.sim.script, t.settings);
  const std::string root = t.root();
  for (const char* dir : {"res/a", "res/b", "res/old", "res/blocked/x.png/inside"})
    std::filesystem::create_directories(root + dir);
  ManifestMap manifest = oldFiles(t, "res/old/", 40);
  ResourceCommit commit(store, t.dirs, &t.flusher);

  int n = 0;
  auto stageFile = [&](const std::string& path, const std::string& savePath) {
    std::string content = "new " + std::to_string(n++);
    std::string staging = ResourceCommit::stagingPathFor(root + savePath);
    t.dirs.write(staging, content, "wb");
    commit.stage(manifest, path, savePath, UpdaterScenario::valueOf(content));
    t.flusher.flush(staging, content.size());
  };
  struct Batch {
    const char* name;
    std::function<void()> stage;
  };
  const Batch batches[] = {
      {"new files (the first commit writes whole)",
       [&] {
         for (int i = 0; i < 10; ++i)
           stageFile("res/a/f" + std::to_string(i) + ".png", "res/a/f" + std::to_string(i) + ".png");
       }},
      {"new files", [&] { stageFile("res/b/g.png", "res/b/g.png"); }},
      {"replaced files",
       [&] {
         for (int i = 0; i < 5; ++i)
           stageFile("res/old/f" + std::to_string(i) + ".png", "res/old/f" + std::to_string(i) + ".png");
       }},
      {"one save path from two locale paths",
       [&] {
         stageFile("res/en-US/c.png", "res/c.png");
         stageFile("res/fr-FR/c.png", "res/c.png");
       }},
      {"a file whose real name is a folder", [&] { stageFile("res/blocked/x.png", "res/blocked/x.png"); }},
      {"a replaced file the disk cannot sync",
       [&] {
         stageFile("res/old/f7.png", "res/old/f7.png");
         t.flusher.refused.insert(ResourceCommit::stagingPathFor(root + "res/old/f7.png"));
       }},
      {"nothing", [] {}},
  };
  for (const Batch& b : batches) {
    SCOPED_TRACE(b.name);
    std::string before = t.saved("md5.txt");
    b.stage();
    ASSERT_TRUE(commit.commit(manifest, root));
    std::string after = t.saved("md5.txt");
    EXPECT_EQ(tableOf(after), tableOf(manifest));
    if (&b == &batches[0]) {
      EXPECT_EQ(after, manifestText(manifest));
    } else {
      // Only this batch's records were added, not the manifest again.
      EXPECT_TRUE(after.starts_with(before));
      EXPECT_LT(after.size() - before.size(), manifestText(manifest).size() / 3);
    }
  }
  for (const char* kept : {"res/a/f9.png", "res/b/g.png", "res/old/f4.png", "res/fr-FR/c.png", "res/c.png"})
    EXPECT_EQ(tableOf(manifest).count(kept), 1u) << kept;
  EXPECT_EQ(tableOf(manifest).count("res/en-US/c.png"), 0u);
  EXPECT_EQ(tableOf(manifest).count("res/blocked/x.png"), 0u);
  EXPECT_EQ(tableOf(manifest).count("res/old/f7.png"), 0u);
  EXPECT_TRUE(commit.appended());

  ASSERT_TRUE(commit.commit(manifest, root, true));
  EXPECT_EQ(t.saved("md5.txt"), manifestText(manifest));
  EXPECT_FALSE(commit.appended());
}

// A commit that does not wait for the flusher takes only the files it has on
// disk (up to a ticket); the ones saved after stay staged, and no write of
// md5.txt lists them, whether it is written whole or appended to.
TEST(ResourceCommitTest, ACommitThroughATicketLeavesTheLaterFilesStagedAndUnlisted) {
  UpdaterScenario t;
  FileStore store(t.sim.fs, t.dirs, t.sim.script, t.settings);
  const std::string root = t.root();
  std::filesystem::create_directories(root + "res");
  ManifestMap manifest = oldFiles(t, "res/", 4);
  ResourceCommit commit(store, t.dirs, &t.flusher);
  auto stageFile = [&](const std::string& path, const std::string& content) {
    std::string staging = root + path + ".part-" + std::to_string(content.size());
    t.dirs.write(staging, content, "wb");
    std::uint64_t ticket = t.flusher.flush(staging, content.size());
    commit.stage(manifest, path, path, UpdaterScenario::valueOf(content), staging, ticket);
    return ticket;
  };
  // Each round: a new file and a replaced one up to the mark, the same after it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first commit, written whole" : "a later one, appended");
    const std::string r = std::to_string(round);
    stageFile("res/new" + r + "a.png", "new a " + r);
    const std::uint64_t mark = stageFile("res/f" + std::to_string(2 * round) + ".png", "replaced a " + r);
    stageFile("res/new" + r + "b.png", "new b .. " + r);
    stageFile("res/f" + std::to_string(2 * round + 1) + ".png", "replaced b .. " + r);
    t.flusher.synced(mark);
    ASSERT_TRUE(t.flusher.synced(mark));
    ASSERT_TRUE(commit.commit(manifest, root, false, mark));
    EXPECT_EQ(commit.stagedCount(), 2u);
    EXPECT_TRUE(checkRecords(root).mismatches.empty()) << checkRecords(root).mismatches.front();
    const auto table = tableOf(t.saved("md5.txt"));
    EXPECT_EQ(table.at("res/new" + r + "a.png"), UpdaterScenario::valueOf("new a " + r));
    EXPECT_EQ(table.at("res/f" + std::to_string(2 * round) + ".png"),
              UpdaterScenario::valueOf("replaced a " + r));
    EXPECT_EQ(table.count("res/new" + r + "b.png"), 0u);
    EXPECT_EQ(t.saved("res/new" + r + "b.png"), "<missing>");
    EXPECT_EQ(t.saved("res/f" + std::to_string(2 * round + 1) + ".png"),
              "old " + std::to_string(2 * round + 1));
    // The rest follows with the next commit.
    ASSERT_TRUE(commit.commit(manifest, root));
    EXPECT_EQ(commit.stagedCount(), 0u);
    EXPECT_EQ(tableOf(t.saved("md5.txt")), tableOf(manifest));
    EXPECT_TRUE(checkRecords(root).mismatches.empty()) << checkRecords(root).mismatches.front();
  }
  EXPECT_TRUE(testing::temporariesUnder(root).empty());
}

// A crash in the middle of an append leaves a torn last record. Whatever the
// cut, no entry vouches for a value the path's bytes do not have: an entry is
// gone, garbled (so the path is fetched again), or as it was or is now.
TEST(ResourceCommitTest, ATornAppendOnlyCausesRefetches) {
  UpdaterScenario t;
  FileStore store(t.sim.fs, t.dirs, t.sim.script, t.settings);
  const std::string root = t.root();
  std::filesystem::create_directories(root + "res");
  ManifestMap manifest;
  ResourceCommit commit(store, t.dirs, &t.flusher);
  auto stageFile = [&](const std::string& path, const std::string& content) {
    std::string staging = ResourceCommit::stagingPathFor(root + path);
    t.dirs.write(staging, content, "wb");
    commit.stage(manifest, path, path, UpdaterScenario::valueOf(content));
  };
  for (int i = 0; i < 6; ++i) stageFile("res/f" + std::to_string(i) + ".png", "one " + std::to_string(i));
  ASSERT_TRUE(commit.commit(manifest, root));  // written whole
  const auto first = tableOf(manifest);
  ASSERT_EQ(first.size(), 6u);
  for (int i = 0; i < 3; ++i) stageFile("res/f" + std::to_string(i) + ".png", "two " + std::to_string(i));
  stageFile("res/f1", "a path that is a prefix of another");
  const std::string whole = t.saved("md5.txt");
  ASSERT_TRUE(commit.commit(manifest, root));
  const std::string appended = t.saved("md5.txt");
  const auto now = tableOf(manifest);
  ASSERT_GT(appended.size(), whole.size());

  // The retraction (paths alone) was made durable before any rename; a crash
  // after the renames can cut only the records that follow it.
  const std::size_t records = appended.rfind('\r', appended.find('@', whole.size()));
  ASSERT_NE(records, std::string::npos);
  ASSERT_GE(records, whole.size());
  for (std::size_t cut = records; cut <= appended.size(); ++cut) {
    for (const auto& [key, value] : tableOf(appended.substr(0, cut))) {
      auto current = now.find(key);
      ASSERT_NE(current, now.end()) << "cut " << cut << ": " << key << " names no file";
      EXPECT_FALSE(value != current->second && first.count(key) && first.at(key) == value)
          << "cut " << cut << ": " << key << " vouches for its old bytes";
    }
  }
}

}  // namespace
}  // namespace preflight::test
