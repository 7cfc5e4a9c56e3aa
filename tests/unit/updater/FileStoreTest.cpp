/*
 * Checks the updater's file store on a real temporary directory: saving with parent folders,
 * deleting trees, replacing files without losing old content, and reading along the search paths.
 * The store works through FaultyDirs, which passes calls on to the real file system, notes the
 * folders asked for and fails on request. Tests act through the store, then compare the tree
 * listing from treeOf() and the file contents with what should be there. The simulated script host
 * counts garbage collections, which the tests expect after successful saves and not after failed
 * writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/posix/PosixDirs.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/sim/SimScriptHost.h"
#include "support/TempDir.h"
#include "updater/FileStore.h"

namespace preflight {
namespace {

using testing::TempDir;

// Real directory operations that record what was made and can be told to fail.
class FaultyDirs : public PosixDirs {
 public:
  // Holds attempts, not successes: the path is noted before the real call, so a mkdir that fails
  // is listed too.
  std::vector<std::string> made;
  // When set, it takes the place of the real write entirely, and the mode is not passed to it.
  std::function<WriteOutcome(const std::string& path, const std::string& content)> onWrite;
  bool failRename = false;

  MkdirResult mkdir(const std::string& path) override {
    made.push_back(path);
    return PosixDirs::mkdir(path);
  }
  WriteOutcome write(const std::string& path, const std::string& content, const std::string& mode) override {
    if (onWrite) return onWrite(path, content);
    return PosixDirs::write(path, content, mode);
  }
  bool rename(const std::string& from, const std::string& to) override {
    // A forced failure returns before the real rename, so both paths stay as they were.
    return !failRename && PosixDirs::rename(from, to);
  }
};

// Lists paths relative to the root, sorted because directory iteration has no fixed order.
// Directories end in "/"; a link to a directory does not, and the iterator does not descend into
// it.
std::vector<std::string> treeOf(const std::string& root) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    bool dir = e.is_directory() && !e.is_symlink();
    out.push_back(e.path().lexically_relative(root).string() + (dir ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

class FileStoreTest : public ::testing::Test {
 protected:
  // The store is built from the other members, so it has to stay declared after them. The path
  // setting is filled in only afterwards, in the body, and tests change it later too; the store
  // goes by the value at the time of a call.
  FileStoreTest() : fs(tmp.path(), tmp.path()), store(fs, dirs, script, settings) {
    settings.set("DOWNLOAD_PATH", root());
    ::mkdir(root().c_str(), 0755);
  }
  std::string root() const { return tmp / "dl/"; }

  TempDir tmp;
  PosixFileSystem fs;
  FaultyDirs dirs;
  sim::SimScriptHost script;
  Settings settings;
  FileStore store;
};

TEST_F(FileStoreTest, SaveFileMakesParentsOnceThenRewrites) {
  EXPECT_TRUE(store.saveFile("one", "a/b/c.txt"));
  // Parents are made from the outside in, as each one needs the one above it.
  EXPECT_EQ(dirs.made, (std::vector<std::string>{root() + "a/", root() + "a/b/"}));
  EXPECT_EQ(treeOf(root()), (std::vector<std::string>{"a/", "a/b/", "a/b/c.txt"}));
  EXPECT_EQ(tmp.read("dl/a/b/c.txt"), "one");

  dirs.made.clear();
  EXPECT_TRUE(store.saveFile("two", "a/b/c.txt"));
  // No folder is asked for again once the parents exist.
  EXPECT_TRUE(dirs.made.empty());
  EXPECT_EQ(tmp.read("dl/a/b/c.txt"), "two");
  EXPECT_EQ(script.garbageCollections(), 2);
}

// A true result means the path is acceptable, not that its folders exist. Empty pieces and "." add
// no folder: "x//y.png" makes just "x/".
TEST_F(FileStoreTest, CheckPathMakesEachParentAndKeepsGoingPastFailures) {
  struct Case {
    std::string path;
    std::vector<std::string> tree;
  } cases[] = {
      {"c.txt", {}},
      {"a/b/", {"a/", "a/b/"}},  // the empty piece after the last "/" is the file name
      {"x//y.png", {"x/"}},
      {"./p/q", {"p/"}},
  };
  for (const Case& c : cases) {
    TempDir t;
    settings.set("DOWNLOAD_PATH", t.path());
    EXPECT_TRUE(store.checkPath(c.path)) << c.path;
    EXPECT_EQ(treeOf(t.path()), c.tree) << c.path;
  }

  tmp.put("dl/f", "a file where a directory should be");
  settings.set("DOWNLOAD_PATH", root());
  dirs.made.clear();
  // A file stands where "f/" should be, so neither folder can be made, yet both are tried and the
  // result is still true.
  EXPECT_TRUE(store.checkPath("f/g/h.txt"));
  EXPECT_EQ(dirs.made, (std::vector<std::string>{root() + "f/", root() + "f/g/"}));
}

TEST_F(FileStoreTest, RefusesPathsThatLeaveTheDownloadRoot) {
  // The second path goes down one level and up two, so looking at its first piece is not enough to
  // refuse it.
  for (const char* rel : {"../escape.txt", "a/../../escape.txt", "../x/"}) {
    EXPECT_FALSE(store.checkPath(rel)) << rel;
    EXPECT_FALSE(store.saveFile("x", rel)) << rel;
  }
  // Without the setting there is no root to save under, and both calls refuse instead of using a
  // relative path.
  settings.erase("DOWNLOAD_PATH");
  EXPECT_FALSE(store.saveFile("x", "a.txt"));
  EXPECT_FALSE(store.checkPath("a/b.txt"));
  EXPECT_TRUE(dirs.made.empty());
  // Not even the "a/" of a refused path is left behind.
  EXPECT_EQ(treeOf(tmp.path()), (std::vector<std::string>{"dl/"}));
}

TEST_F(FileStoreTest, RmdirDeletesBottomUpAndLeavesWhatIsNotAFile) {
  // A folder that is already gone counts as deleted.
  EXPECT_TRUE(store.rmdir(tmp / "missing/"));

  tmp.put("outside/keep.txt", "k");
  tmp.put("dl/t/f1", "");
  tmp.put("dl/t/y/f2", "");
  tmp.put("dl/t/z/deep/f3", "");
  ASSERT_EQ(::mkfifo((root() + "t/y/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (root() + "t/z/link").c_str()), 0);
  EXPECT_TRUE(store.rmdir(root() + "t/z/deep/"));
  // Returns true although the pipe and the link stay, along with the folders that hold them.
  EXPECT_TRUE(store.rmdir(root() + "t"));
  EXPECT_EQ(treeOf(root()), (std::vector<std::string>{"t/", "t/y/", "t/y/pipe", "t/z/", "t/z/link"}));
  EXPECT_EQ(tmp.read("outside/keep.txt"), "k");  // the link was not followed

  ::unlink((root() + "t/y/pipe").c_str());
  ::unlink((root() + "t/z/link").c_str());
  // With the pipe and the link gone, the same call removes the whole tree, the root included.
  EXPECT_TRUE(store.rmdir(root()));
  EXPECT_FALSE(std::filesystem::exists(root()));
}

// Joining "x" and "a" without a separator would give "xa", the sibling's name, so the missing
// slash has to be supplied.
TEST_F(FileStoreTest, RmdirWithoutTrailingSlashNeverTouchesSiblings) {
  tmp.put("dl/x/a", "");
  tmp.put("dl/xa", "sibling");
  EXPECT_TRUE(store.rmdir(root() + "x"));
  EXPECT_EQ(treeOf(root()), (std::vector<std::string>{"xa"}));
}

TEST_F(FileStoreTest, WriteFileFailsCleanlyWhereItCannotWrite) {
  EXPECT_FALSE(store.writeFile(root() + "missing/f.txt", "x"));
  EXPECT_FALSE(store.writeFile(root() + "missing/f.txt", "x", "ab"));
  ASSERT_EQ(::mkdir((root() + "d").c_str(), 0755), 0);
  EXPECT_FALSE(store.writeFile(root() + "d", "x"));  // a directory stands there
  // A failed write leaves no partial or temporary file next to the target.
  EXPECT_EQ(treeOf(root()), (std::vector<std::string>{"d/"}));
  EXPECT_EQ(script.garbageCollections(), 0);
}

TEST_F(FileStoreTest, AFailedWriteKeepsTheOldContent) {
  tmp.put("dl/m.txt", "old");
  dirs.onWrite = [](const std::string& path, const std::string& content) {
    // Uses a plain PosixDirs, since going through the faulty one would call this hook again. Half
    // the content lands at the path the store passed in, so the old file survives only if that
    // path is not the target itself.
    PosixDirs().write(path, content.substr(0, content.size() / 2), "wb");
    return WriteOutcome::WriteFailed;  // the disk filled up half-way
  };
  EXPECT_FALSE(store.writeFile(root() + "m.txt", "new content"));
  EXPECT_FALSE(store.saveFile("new content", "m.txt"));
  EXPECT_EQ(tmp.read("dl/m.txt"), "old");

  dirs.onWrite = nullptr;
  // Here the content is written in full and the final move onto the target fails, which must also
  // leave the old file in place.
  dirs.failRename = true;
  EXPECT_FALSE(store.writeFile(root() + "m.txt", "new content"));
  EXPECT_EQ(tmp.read("dl/m.txt"), "old");
  EXPECT_EQ(treeOf(root()), (std::vector<std::string>{"m.txt"}));  // no temporary left behind
  EXPECT_EQ(script.garbageCollections(), 0);

  dirs.failRename = false;
  EXPECT_TRUE(store.writeFile(root() + "m.txt", "new"));
  // Mode "ab" adds to the existing content where the default replaces it.
  EXPECT_TRUE(store.writeFile(root() + "m.txt", "+more", "ab"));
  EXPECT_EQ(tmp.read("dl/m.txt"), "new+more");
  EXPECT_EQ(treeOf(root()), (std::vector<std::string>{"m.txt"}));
}

TEST_F(FileStoreTest, CheckDirOKAndMkdirMakeOneLevel) {
  // Gives the test a known working directory, since checkDirOK() must leave it unchanged whether
  // it finds, makes or fails to make the folder.
  ASSERT_TRUE(dirs.chdir(tmp.path()));
  std::string before = dirs.cwd();
  EXPECT_TRUE(store.checkDirOK(root()));
  EXPECT_EQ(dirs.cwd(), before);
  EXPECT_TRUE(dirs.made.empty());
  EXPECT_TRUE(store.checkDirOK(root() + "new/"));
  // Fails because "no/" is missing too, and one call makes one level.
  EXPECT_FALSE(store.checkDirOK(root() + "no/parent/"));
  EXPECT_EQ(dirs.cwd(), before);

  // The folder already exists from the check above, and that still counts as success.
  EXPECT_TRUE(store.mkdir(root() + "new/").ok);
  EXPECT_TRUE(store.mkdir(root() + "made").ok);
  MkdirResult failed = store.mkdir(root() + "no/parent");
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.error.empty());
  EXPECT_EQ(treeOf(root()), (std::vector<std::string>{"made/", "new/"}));
}

TEST_F(FileStoreTest, ReadsAndFindsAlongTheSearchOrder) {
  tmp.put("dl/shadowed.txt", "downloaded");
  tmp.put("res/shadowed.txt", "packaged");
  // The order of these calls decides which copy wins: the download root comes first, so a
  // downloaded file hides the packaged one of the same name.
  fs.addSearchPath(root());
  fs.addSearchPath("res/");
  EXPECT_EQ(store.readFile("shadowed.txt"), "downloaded");
  // A full path skips the search and reaches the hidden copy.
  EXPECT_EQ(store.readFile(tmp / "res/shadowed.txt"), "packaged");
  EXPECT_EQ(store.readFile("none.txt"), std::nullopt);
  EXPECT_TRUE(store.exists("shadowed.txt"));
  EXPECT_FALSE(store.exists("none.txt"));
}

}  // namespace
}  // namespace preflight
