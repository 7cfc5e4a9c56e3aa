#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "codec/Md5.h"
#include "integration/desktop/HttpFixture.h"

namespace preflight::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every save runs twice: with the body in memory and with it spooled beside a
// download target.
class HttpSaveTest : public HttpTest, public ::testing::WithParamInterface<bool> {
 protected:
  Exchange fetchFor(const std::string& path, const std::string& target) {
    bool spool = GetParam();
    return fetch(path, HttpMethod::Get, [&](HttpRequest& r) {
      if (spool) r.setDownloadTarget(target);
    });
  }
};

TEST_P(HttpSaveTest, SavesAndInflatesWholeFiles) {
  auto plain = fetchFor("/hello", dir_ / "a.txt");
  auto packed = fetchFor("/zlib", dir_ / "b.txt");
  ASSERT_TRUE(finish(plain));
  ASSERT_TRUE(finish(packed));
  EXPECT_EQ(plain.request->saveBodyToFile(dir_ / "a.txt"), 11);
  EXPECT_EQ(dir_.read("a.txt"), "hello world");
  EXPECT_EQ(packed.request->unzipBodyToFile(dir_ / "b.txt"), static_cast<long>(plainText().size()));
  EXPECT_EQ(dir_.read("b.txt"), plainText());
  // The body stays readable after it went to disk, and can be saved again.
  EXPECT_EQ(plain.request->body(), "hello world");
  EXPECT_EQ(plain.request->saveBodyToFile(dir_ / "copy.txt"), 11);
  EXPECT_EQ(dir_.read("copy.txt"), "hello world");
  plain.request->cancel();
  packed.request->cancel();
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"a.txt", "b.txt", "copy.txt"}));
}

TEST_P(HttpSaveTest, ASpooledBodyIsHandedOverInTheFileItStreamedInto) {
  // Only a body streamed beside its target has a file to give; it stays,
  // whole, after the request is gone, with the digest a save would give.
  std::string target = dir_ / "a.txt";
  auto plain = fetch("/hello", HttpMethod::Get, [&](HttpRequest& r) {
    if (GetParam()) r.setDownloadTarget(target);
    r.setSaveDigest(true);
  });
  ASSERT_TRUE(finish(plain));
  std::string file = plain.request->releaseBodyFile();
  if (!GetParam()) {
    EXPECT_EQ(file, "");
    EXPECT_EQ(plain.request->saveBodyToFile(target), 11);  // untouched: still saved the usual way
    return;
  }
  ASSERT_NE(file, "");
  EXPECT_EQ(fs::path(file).parent_path(), fs::path(target).parent_path());
  EXPECT_NE(file.find("a.txt.part-"), std::string::npos) << file;
  EXPECT_EQ(plain.request->savedMd5(), md5Hex("hello world"));
  plain.request->cancel();
  plain.request.reset();
  EXPECT_EQ(dir_.read(fs::path(file).filename().string()), "hello world");
  EXPECT_FALSE(fs::exists(target));
}

TEST_P(HttpSaveTest, ABrokenBodyLeavesNothingUnderTheRealName) {
  struct Case {
    const char* path;
    const char* event;
    bool unzip;
  } cases[] = {
      {"/cut", "failed", false},               // the connection closes half-way
      {"/zlib-cut-transfer", "failed", true},  // the same, for a packed file
      {"/zlib-cut", "completed", true},        // the exchange is whole, the stream is not
      {"/hello", "completed", true},           // not a zlib stream at all
      {"/empty", "completed", false},          // nothing to save counts as not saved
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string target = dir_ / "file.bin";
    auto e = fetchFor(c.path, target);
    ASSERT_TRUE(finish(e));
    EXPECT_EQ(e.events->back(), c.event);
    bool failed = std::string(c.event) == "failed";
    if (failed) {
      EXPECT_EQ(e.request->errorCode(), CURLE_PARTIAL_FILE);
      // The bytes received wait under a temporary name only, to be kept
      // (keepPartialBody) or dropped with the request.
      for (const std::string& name : entries(dir_.path()))
        EXPECT_NE(name.find(".part-"), std::string::npos) << name;
    }
    long saved = c.unzip ? e.request->unzipBodyToFile(target) : e.request->saveBodyToFile(target);
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(fs::exists(target));
    e.request->cancel();
    EXPECT_TRUE(entries(dir_.path()).empty()) << entries(dir_.path()).front();
  }
}

TEST_P(HttpSaveTest, ABodyIsSpooledOnlyBesideItsTarget) {
  // The system's temporary folder is watched: nothing of ours may land there.
  fs::create_directories(dir_ / "tmp");
  const char* before = std::getenv("TMPDIR");
  std::string saved = before ? before : "";
  ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  std::string target = dir_ / "sub/late.txt";
  auto e = fetchFor("/hello", target);
  ASSERT_TRUE(finish(e));
  if (before)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  fs::create_directories(dir_ / "sub");
  if (GetParam()) {
    // Its folder did not exist when the body came, so it was not kept at all.
    EXPECT_EQ(e.events->back(), "failed");
    EXPECT_EQ(e.request->saveBodyToFile(target), 0);
  } else {
    EXPECT_EQ(e.request->saveBodyToFile(target), 11);
    EXPECT_EQ(dir_.read("sub/late.txt"), "hello world");
  }
  EXPECT_TRUE(entries(dir_ / "tmp").empty());
  EXPECT_EQ(e.request->saveBodyToFile(dir_ / "missing/x.txt"), 0);  // no directory: not saved
}

TEST_P(HttpSaveTest, ABodyPastItsLimitStopsEarlyAndLeavesNothing) {
  std::string target = dir_ / "big.bin";
  Exchange limited = fetch("/big", HttpMethod::Get, [&](HttpRequest& r) {
    if (GetParam()) r.setDownloadTarget(target);
    r.setBodyLimit(1000);
  });
  auto events = limited.events;
  ASSERT_TRUE(finish(limited));
  EXPECT_EQ(events->back(), "failed");
  EXPECT_EQ(limited.request->errorCode(), HttpRequest::kBodyTooLongError);
  EXPECT_NE(limited.request->errorMessage().find("1000 bytes"), std::string::npos);
  EXPECT_LE(limited.request->bodyLength(), 1000u);
  EXPECT_TRUE(entries(dir_.path()).empty()) << entries(dir_.path()).front();
}

TEST_P(HttpSaveTest, InflatingStopsAtTheInflateLimit) {
  std::string target = dir_ / "b.txt";
  auto packed = fetchFor("/zlib", target);
  ASSERT_TRUE(finish(packed));
  packed.request->setInflateLimit(plainText().size() - 1);
  EXPECT_EQ(packed.request->unzipBodyToFile(target), 0);
  EXPECT_FALSE(fs::exists(target));
  packed.request->setInflateLimit(plainText().size());
  EXPECT_EQ(packed.request->unzipBodyToFile(target), static_cast<long>(plainText().size()));
}

INSTANTIATE_TEST_SUITE_P(MemoryAndSpool, HttpSaveTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Spooled" : "InMemory"; });

TEST_F(HttpTest, ALargeBodyStreamsBesideItsTarget) {
  std::string target = dir_ / "big.bin";
  bool spooledWhileArriving = false;
  Exchange e;
  auto events = e.events;
  e.request = http_.createRequest(
      server_.url("/big"), HttpMethod::Get, [&, events](const std::string& ev, HttpRequest& r) {
        events->push_back(ev);
        if (ev != "progress" || r.bodyLength() == bigBody().size()) return;
        // Mid-way: the bytes so far sit in one temporary file beside the target.
        auto names = entries(dir_.path());
        spooledWhileArriving =
            spooledWhileArriving || (names.size() == 1 && names[0].starts_with("big.bin.part-") &&
                                     fs::file_size(dir_.path() + names[0]) == r.bodyLength());
      });
  e.request->setDownloadTarget(target);
  e.request->start();
  // 8 MiB with a directory listing at every progress event takes seconds under
  // the sanitizers, and more on a busy machine: a bound well past that.
  ASSERT_TRUE(runUntil([&] { return e.finished(); }, 60));
  EXPECT_TRUE(spooledWhileArriving);
  EXPECT_EQ(e.request->bodyLength(), bigBody().size());
  EXPECT_EQ(e.request->saveBodyToFile(target), static_cast<long>(bigBody().size()));
  EXPECT_TRUE(dir_.read("big.bin") == bigBody());
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"big.bin"});
}

}  // namespace
}  // namespace preflight::testing
