/*
 * Exercises PosixDirs on the real file system, each test inside a temporary directory of its own.
 * The tests cover the results callers depend on: error texts from the system, entry kinds that do
 * not follow links, separate outcomes for a failed open and a failed write, and a working
 * directory that is changed and put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/PosixDirs.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using testing::TempDir;

TEST(PosixDirs, MakesOneLevelAndReportsTheSystemMessage) {
  TempDir t;
  PosixDirs dirs;
  EXPECT_TRUE(dirs.mkdir(t / "a").ok);
  MkdirResult again = dirs.mkdir(t / "a");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "File exists");
  MkdirResult deep = dirs.mkdir(t / "x/y");
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.error, "No such file or directory");
  // The failed call must not leave the parent behind: x was never made.
  EXPECT_EQ(dirs.kind(t / "x"), EntryKind::None);
}

TEST(PosixDirs, ListsEntriesWithTheirKindsWithoutFollowingLinks) {
  TempDir t;
  t.put("d/f", "1");
  ASSERT_EQ(::mkfifo((t / "d/pipe").c_str(), 0600), 0);
  // The link points at a directory, so listing it as Directory would mean it had been followed.
  ASSERT_EQ(::symlink(t.path().c_str(), (t / "d/link").c_str()), 0);
  ASSERT_EQ(::mkdir((t / "d/sub").c_str(), 0700), 0);
  PosixDirs dirs;
  // The path is tried with and without a trailing slash, and both must give the same entries.
  for (const std::string& dir : {t / "d", t / "d/"}) {
    auto entries = dirs.list(dir);
    // Directory entries come back in no fixed order, so they are sorted by name before the
    // comparison.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    std::vector<std::pair<std::string, EntryKind>> got;
    for (auto& e : entries) got.emplace_back(e.name, e.kind);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, EntryKind>>{{".", EntryKind::Directory},
                                                                   {"..", EntryKind::Directory},
                                                                   {"f", EntryKind::File},
                                                                   {"link", EntryKind::Link},
                                                                   {"pipe", EntryKind::Other},
                                                                   {"sub", EntryKind::Directory}}));
  }
  EXPECT_TRUE(dirs.list(t / "missing").empty());
}

TEST(PosixDirs, RemovesFilesAndEmptyDirectoriesOnly) {
  TempDir t;
  t.put("full/f", "1");
  ASSERT_EQ(::mkdir((t / "empty").c_str(), 0700), 0);
  PosixDirs dirs;
  // A directory with content is refused, and goes only after its file has been removed.
  EXPECT_FALSE(dirs.remove(t / "full"));
  EXPECT_TRUE(dirs.remove(t / "full/f"));
  EXPECT_TRUE(dirs.remove(t / "full"));
  EXPECT_TRUE(dirs.remove(t / "empty"));
  EXPECT_FALSE(dirs.remove(t / "empty"));
  EXPECT_EQ(dirs.kind(t / "full"), EntryKind::None);
}

TEST(PosixDirs, WritesWithTheStdioModeAndRenames) {
  TempDir t;
  PosixDirs dirs;
  EXPECT_EQ(dirs.write(t / "f", "old content", "wb"), WriteOutcome::Written);
  EXPECT_EQ(dirs.write(t / "f", "ab", "wb"), WriteOutcome::Written);
  // "wb" replaced the old content with "ab"; the append mode adds "cd" to it, giving "abcd".
  EXPECT_EQ(dirs.write(t / "f", "cd", "ab"), WriteOutcome::Written);
  EXPECT_EQ(t.read("f"), "abcd");
  EXPECT_EQ(dirs.write(t / "missing/f", "x", "wb"), WriteOutcome::CannotOpen);
  EXPECT_EQ(dirs.kind(t / "missing"), EntryKind::None);
  // The device is always full: the open succeeds and the write does not.
  EXPECT_EQ(dirs.write("/dev/full", "x", "wb"), WriteOutcome::WriteFailed);

  EXPECT_TRUE(dirs.rename(t / "f", t / "g"));
  EXPECT_EQ(t.read("g"), "abcd");
  EXPECT_FALSE(dirs.rename(t / "f", t / "h"));
}

TEST(PosixDirs, ChangesAndReportsTheWorkingDirectory) {
  TempDir t;
  PosixDirs dirs;
  std::string before = dirs.cwd();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(dirs.chdir(t.path()));
  // The temporary path may itself contain links, while the working directory is reported resolved,
  // so the expected value is resolved first.
  char real[4096];
  ASSERT_NE(::realpath(t.path().c_str(), real), nullptr);
  EXPECT_EQ(dirs.cwd(), std::string(real));
  EXPECT_FALSE(dirs.chdir(t / "missing"));
  EXPECT_EQ(dirs.cwd(), std::string(real));
  // The working directory belongs to the whole process, so later tests would otherwise start in a
  // directory that is about to disappear.
  EXPECT_TRUE(dirs.chdir(before));
}

}  // namespace
}  // namespace preflight
