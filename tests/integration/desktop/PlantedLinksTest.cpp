// Symbolic links planted below the download root lead nowhere: every way the
// program changes files there (the directory port, the download spool and its
// saves) refuses a path that runs through a link, or replaces the link itself,
// and never touches what the link points at.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/Compression.h"
#include "platform/Log.h"
#include "platform/desktop/BodySpool.h"
#include "platform/posix/PosixDirs.h"
#include "support/RootCheck.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::entriesBelow;
using testing::TempDir;

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

struct Planted {
  const char* what;
  const char* link;     // below the root
  const char* to;       // below outside/; "" for the folder itself
  const char* through;  // the path below the root that is acted on
};

const Planted kPlanted[] = {
    {"a folder link to outside", "sub", "", "sub/victim"},
    {"a file link to outside", "f", "victim", "f"},
    {"a link in the middle of a path", "a/mid", "", "a/mid/deep/victim"},
    {"a dangling link", "d", "nowhere", "d"},
};

struct Fixture {
  TempDir tmp;
  std::string root = tmp / "root/";
  std::string outside = tmp / "outside/";
  PosixDirs dirs;

  explicit Fixture(const Planted& p, bool kernelResolve = true)
      : dirs(std::make_shared<RootBoundary>(kernelResolve)) {
    tmp.put("outside/victim", "outside's own");
    tmp.put("outside/deep/victim", "outside's own, deeper");
    tmp.put("root/src", "new");
    fs::create_directories(fs::path(root + p.link).parent_path());
    fs::create_symlink(outside + p.to, root + p.link);
    dirs.confineTo(root);
  }
};

// One way of changing a file; true when it reports success. written: it puts
// "new" under the path when it succeeds.
struct Operation {
  const char* what;
  bool written;
  std::function<bool(Fixture&, const std::string& path)> run;
};

bool saveBody(Fixture& f, const std::string& path, bool compressed) {
  BodySpool spool;
  spool.setBoundary(f.dirs.boundary());
  spool.setTarget(path);
  std::string body = compressed ? deflateWhole("new") : std::string("new");
  if (!spool.append(body.data(), body.size())) return false;
  return (compressed ? spool.inflateTo(path) : spool.saveTo(path)) == 3;
}

const Operation kOperations[] = {
    {"write", true,
     [](Fixture& f, const std::string& p) { return f.dirs.write(p, "new", "wb") == WriteOutcome::Written; }},
    {"append", false,
     [](Fixture& f, const std::string& p) { return f.dirs.write(p, "new", "ab") == WriteOutcome::Written; }},
    {"replace content", true,
     [](Fixture& f, const std::string& p) { return f.dirs.replaceContent(p, "new"); }},
    {"rename onto", true, [](Fixture& f, const std::string& p) { return f.dirs.rename(f.root + "src", p); }},
    {"rename away", false,
     [](Fixture& f, const std::string& p) { return f.dirs.rename(p, f.root + "taken"); }},
    {"remove", false, [](Fixture& f, const std::string& p) { return f.dirs.remove(p); }},
    {"mkdir", false, [](Fixture& f, const std::string& p) { return f.dirs.mkdir(p).ok; }},
    {"mkdir below", false, [](Fixture& f, const std::string& p) { return f.dirs.mkdir(p + "/x").ok; }},
    {"save a download", true, [](Fixture& f, const std::string& p) { return saveBody(f, p, false); }},
    {"inflate a download", true, [](Fixture& f, const std::string& p) { return saveBody(f, p, true); }},
};

TEST(PlantedLinks, NothingOutsideTheRootIsTouchedWhateverIsPlantedInside) {
  std::vector<std::string> lines;
  log::setSink([&](const std::string& line) { lines.push_back(line); });
  for (bool kernelResolve : {true, false}) {
    for (const Planted& planted : kPlanted) {
      for (const Operation& op : kOperations) {
        for (const std::string& at : {std::string(planted.through), std::string(planted.link)}) {
          SCOPED_TRACE(std::string(planted.what) + ", " + op.what + " at " + at +
                       (kernelResolve ? "" : ", walking without openat2"));
          Fixture f(planted, kernelResolve);
          auto before = entriesBelow(f.outside);
          bool ok = op.run(f, f.root + at);
          EXPECT_EQ(entriesBelow(f.outside), before);
          if (ok && op.written) {
            // The bytes landed below the root, through no link.
            EXPECT_EQ(realPath(f.root + at), realPath(f.root) + "/" + at);
            EXPECT_EQ(f.tmp.read("root/" + at), "new");
          }
        }
      }
    }
  }
  log::setSink(nullptr);
  // A refusal names the link that caused it.
  bool named = false;
  for (const std::string& line : lines)
    named = named || (line.find("root/a/mid is a symbolic link") != std::string::npos &&
                      line.find("not followed") != std::string::npos);
  EXPECT_TRUE(named);
}

TEST(PlantedLinks, SavesReplaceAFileLinkAndMkdirReplacesAFolderLink) {
  // The link goes and the file or folder takes its place, so an update that
  // meets one can still finish. Real folders below the root are walked.
  for (bool kernelResolve : {true, false}) {
    SCOPED_TRACE(kernelResolve ? "openat2" : "walk");
    Fixture file(kPlanted[1], kernelResolve);
    EXPECT_TRUE(saveBody(file, file.root + "f", false));
    EXPECT_FALSE(fs::is_symlink(file.root + "f"));
    EXPECT_EQ(file.tmp.read("outside/victim"), "outside's own");

    Fixture folder(kPlanted[0], kernelResolve);
    EXPECT_FALSE(folder.dirs.write(folder.root + "sub/new", "x", "wb") == WriteOutcome::Written);
    ASSERT_TRUE(folder.dirs.mkdir(folder.root + "sub").ok);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder.root + "sub")));
    EXPECT_TRUE(saveBody(folder, folder.root + "sub/victim", false));
    EXPECT_EQ(folder.tmp.read("root/sub/victim"), "new");
    EXPECT_EQ(folder.tmp.read("outside/victim"), "outside's own");
    ASSERT_TRUE(folder.dirs.mkdir(folder.root + "sub/deeper").ok);
    EXPECT_EQ(folder.dirs.write(folder.root + "sub/deeper/x", "x", "wb"), WriteOutcome::Written);
    EXPECT_TRUE(folder.dirs.rename(folder.root + "sub/deeper/x", folder.root + "sub/y"));
    EXPECT_EQ(folder.tmp.read("root/sub/y"), "x");
  }
}

TEST(PlantedLinks, WithoutABoundaryTheSameLinksAreFollowed) {
  // What the boundary prevents: the fixture does reach outside when no root
  // is set, and paths outside the root keep following links.
  Fixture f(kPlanted[0]);
  PosixDirs plain;
  EXPECT_EQ(plain.write(f.root + "sub/victim", "new", "wb"), WriteOutcome::Written);
  EXPECT_EQ(f.tmp.read("outside/victim"), "new");
  fs::create_symlink(f.outside + "deep/victim", f.tmp / "beside");
  EXPECT_TRUE(f.dirs.replaceContent(f.tmp / "beside", "through"));
  EXPECT_EQ(f.tmp.read("outside/deep/victim"), "through");
}

TEST(PlantedLinks, DotDotBelowTheRootIsRefused) {
  Fixture f(kPlanted[3]);
  fs::create_directories(f.root + "a");
  EXPECT_NE(f.dirs.write(f.root + "a/../../escape", "x", "wb"), WriteOutcome::Written);
  EXPECT_FALSE(f.dirs.mkdir(f.root + "a/../../escaped").ok);
  f.tmp.put("root/a/x", "x");
  EXPECT_FALSE(f.dirs.rename(f.root + "a/x", f.root + "a/.."));
  EXPECT_FALSE(f.dirs.rename(f.root + "a/x", f.root + "a/../../escape"));
  EXPECT_FALSE(fs::exists(f.tmp / "escape"));
  EXPECT_FALSE(fs::exists(f.tmp / "escaped"));
  EXPECT_EQ(f.tmp.read("root/a/x"), "x");
}

TEST(PlantedLinks, ARootReachedThroughALinkAboveItIsTakenAsItIs) {
  // Links above the root belong to whoever set the device up; only links
  // below it are refused.
  for (bool kernelResolve : {true, false}) {
    SCOPED_TRACE(kernelResolve ? "openat2" : "walk");
    TempDir tmp;
    tmp.put("real/root/sub/old", "old");
    fs::create_symlink(tmp / "real", tmp / "alias");
    PosixDirs dirs(std::make_shared<RootBoundary>(kernelResolve));
    const std::string root = tmp / "alias/root/";
    dirs.confineTo(root);
    EXPECT_EQ(dirs.write(root + "sub/new", "new", "wb"), WriteOutcome::Written);
    EXPECT_TRUE(dirs.rename(root + "sub/new", root + "sub/old"));
    EXPECT_TRUE(dirs.rename(root + "sub/old", root + "moved"));
    EXPECT_EQ(tmp.read("real/root/moved"), "new");
    fs::create_symlink(tmp / "real", tmp / "real/root/sub/link");
    EXPECT_NE(dirs.write(root + "sub/link/escape", "x", "wb"), WriteOutcome::Written);
    EXPECT_FALSE(fs::exists(tmp / "real/escape"));
  }
}

}  // namespace
}  // namespace preflight
