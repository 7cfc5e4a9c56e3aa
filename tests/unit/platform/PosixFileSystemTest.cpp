/*
 * Checks how a file system object built from a writable directory and a resource root turns names
 * into real paths. Search entries are completed when they are added; relative names are then tried
 * along them in that order, while absolute names skip the walk. Most tests run on real files in
 * temporary directories, and a miss shows up as an empty path or an empty optional.
 */
#include <gtest/gtest.h>

#include "platform/posix/PosixFileSystem.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using testing::TempDir;

TEST(PosixFileSystem, ResolvesEntriesAgainstTheResourceRootAndKeepsAbsoluteOnes) {
  PosixFileSystem fs("/data/files", "/pkg/assets");
  // Paths of directories come back with a final slash, added when the caller left it out, so names
  // can be appended directly.
  EXPECT_EQ(fs.writablePath(), "/data/files/");
  EXPECT_TRUE(fs.searchPaths().empty());
  fs.addSearchPath("/data/files/dl/");
  fs.addSearchPath("res");
  fs.addSearchPath("cached_res/");
  EXPECT_EQ(fs.searchPaths(),
            (std::vector<std::string>{"/data/files/dl/", "/pkg/assets/res/", "/pkg/assets/cached_res/"}));
}

TEST(PosixFileSystem, LooksRelativeNamesUpAlongTheOrderFirstHitWins) {
  TempDir pkg, dl;
  pkg.put("res/a.txt", "packaged");
  pkg.put("res/only.txt", "only packaged");
  pkg.put("res/sub/x", "");
  dl.put("a.txt", "downloaded");
  PosixFileSystem fs(dl.path(), pkg.path());
  EXPECT_FALSE(fs.exists("a.txt"));  // nothing to look along yet
  fs.addSearchPath(dl.path());
  fs.addSearchPath("res/");

  EXPECT_EQ(fs.fullPathFor("a.txt"), dl / "a.txt");
  EXPECT_EQ(fs.readFile("a.txt"), "downloaded");
  EXPECT_EQ(fs.readFile("only.txt"), "only packaged");
  EXPECT_TRUE(fs.exists("sub"));  // directories count
  EXPECT_FALSE(fs.exists("missing.txt"));
  EXPECT_EQ(fs.fullPathFor("missing.txt"), "");
  EXPECT_EQ(fs.fullPathFor(""), "");
  EXPECT_EQ(fs.readFile("missing.txt"), std::nullopt);
}

TEST(PosixFileSystem, TakesAbsolutePathsUnchanged) {
  TempDir pkg, other;
  other.put("f.bin", "x");
  // Plants a decoy: the absolute name appended to "res/" gives a real file below the package. A
  // lookup that joined absolute names to the search entries would find this one.
  pkg.put("res/" + (other / "f.bin"), "must not be found through the order");
  PosixFileSystem fs(other.path(), pkg.path());
  fs.addSearchPath("res/");
  EXPECT_EQ(fs.fullPathFor(other / "f.bin"), other / "f.bin");
  EXPECT_EQ(fs.readFile(other / "f.bin"), "x");
  EXPECT_EQ(fs.fullPathFor(other / "nope"), "");
  EXPECT_TRUE(fs.exists(other.path()));
}

TEST(PosixFileSystem, ReadsBytesUnchangedAndRefusesDirectories) {
  TempDir dir;
  // The explicit length 7 keeps the zero byte in the middle, where a plain literal would end after
  // "b".
  std::string bytes("a\r\nb\0c\xff", 7);
  dir.put("bin", bytes);
  dir.put("empty", "");
  dir.put("d/x", "");
  PosixFileSystem fs(dir.path(), dir.path());
  EXPECT_EQ(fs.readFile(dir / "bin"), bytes);
  // An empty file yields an empty string, a directory yields no value, so the two stay
  // distinguishable.
  EXPECT_EQ(fs.readFile(dir / "empty"), "");
  EXPECT_EQ(fs.readFile(dir / "d"), std::nullopt);
}

}  // namespace
}  // namespace preflight
