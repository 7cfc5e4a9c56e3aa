/*
 * Runs Startup on a simulated platform backed by real directories and checks the download root,
 * the order of the search paths and the cleaning of the download root. The controller factory
 * handed to Startup doubles as a probe: it copies the search paths and DOWNLOAD_PATH at the moment
 * it is called, which shows what is in place before a controller could use it. Log lines are
 * collected through a sink that captures the fixture, so the destructor clears it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "launch/Startup.h"
#include "platform/Log.h"
#include "platform/sim/SimPlatform.h"
#include "updater/Manifest.h"

namespace preflight {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : p(sim.platform()) {
    log::setSink([this](const std::string& line) { logged.push_back(line); });
  }
  ~StartupTest() override { log::setSink(nullptr); }

  // Runs start-up; the factory records what the controller would find.
  void run() {
    Startup startup(
        p, settings,
        [this](const std::string& name) {
          controllers.push_back(name);
          orderSeenByController = sim.fs.searchPaths();
          rootSeenByController = settings.text("DOWNLOAD_PATH");
        },
        "Startup");
    startup.run();
  }

  sim::SimPlatform sim;
  Platform p;
  Settings settings;
  std::vector<std::string> logged, controllers, orderSeenByController;
  std::string rootSeenByController;
};

TEST_F(StartupTest, DownloadRootIsFixedBesideTheAppVersion) {
  // The folder name is appended directly, so the writable path has to end in a slash. AppVersion
  // is set to 3.1.4 below to show that it does not change the 0.0.1 in the name.
  EXPECT_EQ(downloadRootFor("/data/app/files/"), "/data/app/files/0.0.1cached_res/");
  settings.set("AppVersion", "3.1.4");
  run();
  std::string root = sim.writableDir() + "0.0.1cached_res/";
  EXPECT_EQ(settings.text("DOWNLOAD_PATH"), root);
  EXPECT_EQ(logged, (std::vector<std::string>{"downloadPath: " + root + "  pkgPath: res/"}));
  EXPECT_EQ(controllers, (std::vector<std::string>{"update"}));
  EXPECT_EQ(rootSeenByController, root);
}

TEST_F(StartupTest, SearchOrderForEveryTargetPlatform) {
  using P = TargetPlatform;
  struct Case {
    P platform;
    int longBytes;
    std::vector<std::string> entries;  // after the download root, below the app root
  } cases[] = {
      {P::IPhone, 8, {"cached_res64/", "res64/", "cached_res/", "res/"}},
      {P::IPad, 8, {"cached_res64/", "res64/", "cached_res/", "res/"}},
      {P::IPhone, 4, {"cached_res/", "res/"}},
      {P::IPad, 4, {"cached_res/", "res/"}},
      {P::Windows, 8, {"cached_res/image/", "cached_res/", "res/"}},
      {P::Windows, 4, {"cached_res/image/", "cached_res/", "res/"}},
      {P::Android, 8, {"cached_res/", "res/"}},
      {P::Mac, 8, {"cached_res/", "res/"}},
      {P::Linux, 8, {"cached_res/", "res/"}},
  };
  for (const Case& c : cases) {
    // Each row needs its own simulator: search paths are appended to those already held, so a
    // shared one would carry entries over from the row before.
    sim::SimPlatform s;
    s.system.setTargetPlatform(c.platform);
    s.system.setNativeLongBytes(c.longBytes);
    Platform bundle = s.platform();
    Settings st;
    std::vector<std::string> seen;
    Startup(
        bundle, st, [&](const std::string&) { seen = s.fs.searchPaths(); }, "Startup")
        .run();

    // The download root is first in every row. For an iPhone with 8-byte longs that makes five
    // entries: the download root, cached_res64/, res64/, cached_res/ and res/, the last four below
    // the app root. With 4-byte longs the two 64-bit folders drop out and three remain.
    std::vector<std::string> want{s.writableDir() + "0.0.1cached_res/"};
    for (const std::string& e : c.entries) want.push_back(s.appRoot() + e);
    EXPECT_EQ(s.fs.searchPaths(), want) << static_cast<int>(c.platform) << "/" << c.longBytes;
    EXPECT_EQ(seen, want);  // in place before the controller runs
  }
}

TEST_F(StartupTest, EntriesFollowWhatTheFacadeHoldsAndShadowInOrder) {
  sim.system.setTargetPlatform(TargetPlatform::IPhone);
  sim.system.setNativeLongBytes(8);
  // Registered before start-up, so it has to stay in front: this entry, the download root and the
  // four packaged folders give the six expected below.
  sim.fs.addSearchPath("/already/there/");
  // Every copy of a.png holds the name of its own folder, so the text read back tells which search
  // path supplied it.
  for (const char* dir : {"res/", "cached_res/", "res64/", "cached_res64/"}) {
    sim.addAppFile(std::string(dir) + "a.png", dir);
  }
  sim.addAppFile("res/b.png", "res/");
  sim.addAppFile("cached_res/b.png", "cached_res/");
  sim.addAppFile("res/c.png", "res/");
  run();
  ASSERT_EQ(orderSeenByController.front(), "/already/there/");
  EXPECT_EQ(orderSeenByController.size(), 6u);

  EXPECT_EQ(sim.fs.readFile("a.png"), "cached_res64/");
  EXPECT_EQ(sim.fs.readFile("b.png"), "cached_res/");
  EXPECT_EQ(sim.fs.readFile("c.png"), "res/");
  // The download root stands ahead of all packaged folders, so a file written there after start-up
  // hides the four copies of a.png without any change to the paths.
  sim.dirs.mkdir(settings.text("DOWNLOAD_PATH"));
  sim.dirs.write(settings.text("DOWNLOAD_PATH") + "a.png", "downloaded", "wb");
  EXPECT_EQ(sim.fs.readFile("a.png"), "downloaded");
}

TEST_F(StartupTest, LeftoversOfAKilledRunGoAndNothingElseDoes) {
  namespace fs = std::filesystem;
  const std::string root = downloadRootFor(sim.fs.writablePath());
  const std::string outside = sim.root() + "outside/";
  fs::create_directories(root + "a/b");
  fs::create_directories(outside);
  struct Case {
    const char* name;
    bool removed;
  };
  const Case cases[] = {
      {"a.png.part-Ab12Cd", true},      // a body being received
      {"a/b/c.lua.part-staged", true},  // a checked body waiting for its commit
      {"md5.txt.part~", true},          // a whole-file write
      {"a/big.bin.part-resume", true},  // a cut body kept to be continued
      {"a/x.json.writing-zz9ZZ9", true}, {"a.png", false},
      {"a.png.part-Ab12C", false},                                 // five characters: not a name we make
      {"a.png.part-Ab12Cd.bak", false},  {".part-Ab12Cd", false},  // no name before it
      {"a/notes.part~.txt", false},
  };
  // The temporary stream is closed at the end of the statement, so each file is complete on disk
  // before start-up looks for it.
  for (const Case& c : cases) std::ofstream(root + c.name) << "x";
  fs::create_directories(root + "d.part-staged");       // a directory of that name stays
  std::ofstream(outside + "o.png.part-Ab12Cd") << "x";  // reached only through a link
  // A sweep that descended through this link would delete o.png.part-Ab12Cd, which lies outside
  // the download root.
  fs::create_symlink(outside, root + "link");
  fs::create_symlink(outside + "o.png.part-Ab12Cd", root + "l.png.part-Ab12Cd");

  run();
  for (const Case& c : cases) EXPECT_EQ(fs::exists(root + c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(root + "d.part-staged"));
  EXPECT_TRUE(fs::exists(outside + "o.png.part-Ab12Cd"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "l.png.part-Ab12Cd")));  // a stray link: it goes
  // Five is the number of rows marked true. The link l.png.part-Ab12Cd is removed as well but is
  // not part of this count.
  EXPECT_NE(std::find(logged.begin(), logged.end(), "start-up: removed 5 leftover temporary files"),
            logged.end());
}

TEST_F(StartupTest, PlantedLinksGoAndTheRecordsBehindThemAreForgotten) {
  namespace fs = std::filesystem;
  const std::string root = downloadRootFor(sim.fs.writablePath());
  const std::string outside = sim.root() + "outside/";
  fs::create_directories(root + "a");
  fs::create_directories(outside + "b");
  std::ofstream(outside + "b/x.png") << "outside's own";
  std::ofstream(root + "keep.png") << "k";
  fs::create_symlink(outside + "b", root + "a/b");               // a folder link
  fs::create_symlink(outside + "b/x.png", root + "f.png");       // a file link
  fs::create_symlink(outside + "nowhere", root + "config.txt");  // a dangling one
  // Each record is a carriage return, a path, an at sign and a value. The link a/b takes the two
  // records below it along and f.png takes its own. The record a/bb.png must survive: it begins
  // with the same characters as a/b but does not lie below that folder, so a plain prefix
  // comparison would lose it.
  std::ofstream(root + "md5.txt") << "\ra/b/x.png@1\ra/b/z/w.png@2\rf.png@3\rkeep.png@4\ra/bb.png@5";
  settings.set("AppVersion", "3.1.4");
  sim.store.set("resversion", "3.1.4_1.0.0");

  run();
  // symlink_status looks at the link itself. A plain exists follows it, and would call the
  // dangling config.txt absent even if the link were still there.
  for (const char* link : {"a/b", "f.png", "config.txt"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + link))) << link;
  // The target still has the 13 bytes of its text, so only the link was removed and nothing was
  // written through it.
  EXPECT_EQ(fs::file_size(outside + "b/x.png"), 13u);
  ManifestMap records;
  std::ifstream in(root + "md5.txt", std::ios::binary);
  md52table(records, std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(records, (ManifestMap{{"keep.png", "4"}, {"a/bb.png", "5"}}));
  // The app version part stays and the resource part 1.0.0 is replaced, so the stored tag no
  // longer claims a complete set of files.
  EXPECT_EQ(sim.store.get("resversion", ""), "3.1.4_incomplete");
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "start-up: removed the symbolic link " + root +
                          "a/b; links below the download root are not followed"),
            logged.end());

  // Without links nothing of the kind happens.
  sim.store.set("resversion", "3.1.4_1.0.0");
  // The first run has already removed the links, so this one works on the same root without them
  // and must leave the restored tag alone.
  run();
  EXPECT_EQ(sim.store.get("resversion", ""), "3.1.4_1.0.0");
}

TEST_F(StartupTest, PackageRootDefaultsToTheName) {
  // The factory may be null here because run is not called; only the names are read.
  EXPECT_EQ(Startup(p, settings, nullptr, "Startup").packageRoot(), "Startup");
  Startup withRoot(p, settings, nullptr, "Startup", "pkg");
  EXPECT_EQ(withRoot.name(), "Startup");
  EXPECT_EQ(withRoot.packageRoot(), "pkg");
}

}  // namespace
}  // namespace preflight
