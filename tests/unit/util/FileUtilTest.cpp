/*
 * Exercises whole-file reads, writes, removals, digest checks and directory checks on real files.
 * Every test gets its own temporary directory, and the log lines are collected so that tests can
 * compare them. The shared helper is told it runs on Linux; the removal test builds a second one
 * for Windows over the same directory operations. The log sink points into the fixture, so it is
 * replaced before the fixture goes away.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "codec/Md5.h"
#include "platform/Log.h"
#include "platform/posix/PosixDirs.h"
#include "util/FileUtil.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/pf-fileutil-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    log::setSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    log::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of the statement, so the content can be read as soon
    // as put returns.
    std::ofstream(path(name), std::ios::binary) << content;
  }

  std::string dir_;
  std::vector<std::string> log_;
  // Declared before util_, which is built from it.
  PosixDirs dirs_;
  FileUtil util_{dirs_, "linux"};
};

TEST_F(FileUtilTest, ReadsWholeFilesAsRawBytes) {
  // The length 5 is given because the bytes include a zero, at which a plain literal would end. An
  // empty file reads as "", distinct from the nullopt of a missing file or a directory.
  put("bin", std::string("a\r\n\0b", 5));
  put("empty", "");
  EXPECT_EQ(util_.readFile(path("bin")), std::string("a\r\n\0b", 5));
  EXPECT_EQ(util_.readFile(path("empty")), "");
  EXPECT_EQ(util_.readFile(path("missing")), std::nullopt);
  EXPECT_EQ(util_.readFile(dir_), std::nullopt);
}

TEST_F(FileUtilTest, WritesWholeFilesAndLeavesNoTemporary) {
  put("f", "a long old content");
  util_.writeFile(path("f"), "new");
  EXPECT_EQ(util_.readFile(path("f")), "new");
  // A write into a missing directory fails quietly and does not create the directory.
  util_.writeFile(path("nodir/f"), "x");
  EXPECT_FALSE(fs::exists(path("nodir")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Putting a new file in place by a plain rename would lose the old permissions and replace a link
// instead of its target. These checks hold a write to keeping both.
TEST_F(FileUtilTest, AWriteKeepsModesLinksAndNeighbours) {
  put("secret", "old");
  fs::permissions(path("secret"), fs::perms::owner_read | fs::perms::owner_write);
  util_.writeFile(path("secret"), "new");
  EXPECT_EQ(util_.readFile(path("secret")), "new");
  EXPECT_EQ(fs::status(path("secret")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A link keeps pointing where it did; its target gets the content, and so
  // does the target a dangling link names.
  fs::create_directory(path("real"));
  put("real/target", "old");
  // A relative target is resolved from the directory of the link, not from the working directory.
  fs::create_symlink("real/target", path("link"));
  util_.writeFile(path("link"), "through the link");
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_EQ(util_.readFile(path("real/target")), "through the link");
  fs::create_symlink("real/later", path("dangling"));
  util_.writeFile(path("dangling"), "made");
  EXPECT_EQ(util_.readFile(path("real/later")), "made");

  // Names an older version used for its temporary belong to the user.
  put("data.writing", "user's own file");
  fs::create_directory(path("blocked.writing"));
  util_.writeFile(path("data"), "d");
  util_.writeFile(path("blocked"), "b");
  EXPECT_EQ(util_.readFile(path("data.writing")), "user's own file");
  EXPECT_EQ(util_.readFile(path("data")), "d");
  EXPECT_EQ(util_.readFile(path("blocked")), "b");

  // A directory in the file's place is not replaced.
  fs::create_directory(path("dir"));
  util_.writeFile(path("dir"), "x");
  EXPECT_TRUE(fs::is_directory(path("dir")));

  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) names.push_back(e.path().filename());
  // The dash matters: the user's own names end in ".writing" and must not count as leftovers.
  for (const auto& n : names) EXPECT_EQ(n.find(".writing-"), std::string::npos) << n;
}

TEST_F(FileUtilTest, RemovesFilesExceptOnWindowsWhereTheyAreEmptied) {
  // The platform is only a name passed in, so the Windows behaviour can be tested anywhere. There
  // a removal leaves an empty file, even where none existed before.
  FileUtil windows(dirs_, "windows");
  put("a", "content");
  windows.removeFile(path("a"));
  EXPECT_EQ(util_.readFile(path("a")), "");
  windows.removeFile(path("missing"));
  EXPECT_EQ(util_.readFile(path("missing")), "");

  util_.removeFile(path("a"));
  util_.removeFile(path("other"));
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_FALSE(fs::exists(path("other")));
}

TEST_F(FileUtilTest, ChecksFilesAgainstTheDigestOfTheirHexText) {
  put("f", "abc");
  // The code is the MD5 of the six characters "616263", the hex text of "abc", not of its three
  // bytes. The comparison is case-sensitive, so the same digest in upper case does not match.
  // Without a remote code, an existing file passes and a missing one fails.
  std::string code = md5Hex("616263");
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(FileUtil::hexText("abc"), "616263");
  struct Case {
    const char* file;
    std::optional<std::string> remote;
    bool expected;
  };
  const Case cases[] = {
      {"f", code, true},        {"f", md5Hex("abc"), false},  // the digest of the raw content is not the code
      {"f", upper, false},      {"f", std::nullopt, true},   {"missing", std::nullopt, false},
      {"missing", code, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util_.checkFile(path(c.file), c.remote), c.expected)
        << c.file << " " << c.remote.value_or("nil");
  }
  log_.clear();
  util_.checkFile(path("f"), code);
  EXPECT_EQ(log_, (std::vector<std::string>{"fileName=" + path("f"), "remote file cryptoCode=" + code,
                                            "local  file cryptoCode=" + code,
                                            "md5 code is same, do not download..."}));
  log_.clear();
  util_.checkFile(path("f"), upper);
  // A mismatch logs the name and both codes but not the fourth line, which reports equal codes.
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(FileUtilTest, ChecksDirectoriesAndMakesOneLevel) {
  // The working directory belongs to the whole process, so a directory check must leave it
  // unchanged, on success and on failure.
  std::string before = fs::current_path();
  EXPECT_TRUE(util_.checkDirOK(dir_));
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_TRUE(util_.checkDirOK(path("new")));
  EXPECT_TRUE(fs::is_directory(path("new")));
  // The directory that already existed logged nothing; only a creation is reported.
  EXPECT_EQ(log_, std::vector<std::string>{"path create OK------> " + path("new")});
  EXPECT_FALSE(util_.checkDirOK(path("no/parent")));
  EXPECT_FALSE(fs::exists(path("no")));
  EXPECT_EQ(fs::current_path(), before);
}

}  // namespace
}  // namespace preflight
