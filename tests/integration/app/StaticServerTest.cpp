/*
 * Starts a static file server on a loopback port over a temporary folder and checks its answers
 * with a real HTTP client. Served builds the folder, starts the server and collects a line per
 * answered request; the tests send requests through client() and compare status, body and headers.
 * Those that check the log call log() last, since it stops the server. The cases cover plain
 * files, posts, paths leading out of the root, byte ranges, If-Range and failures to start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstring>
#include <mutex>

#include "StaticServer.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The log callback holds this and runs on the server's threads. Members are destroyed in reverse
// order, so server has to stay declared last: it goes first, while the mutex and the lines it
// writes to still exist.
struct Served {
  TempDir dir;
  std::mutex m;
  std::vector<std::string> lines;
  std::unique_ptr<StaticServer> server;

  explicit Served(std::set<std::string> notFound = {}) {
    // Sits beside www, not in it, so its text in an answer means the server left its root.
    dir.put("secret.txt", "outside the root");
    dir.put("www/a.txt", "hello");
    dir.put("www/v1/md5en_US.zip", "manifest");
    dir.put("www/big.bin", std::string(3 * 1024 * 1024 + 7, 'b'));
    fs::create_directories(dir / "www/empty-dir");
    fs::create_symlink(dir / "secret.txt", dir / "www/link-out.txt");
    fs::create_symlink(dir / "www/a.txt", dir / "www/link-in.txt");
    StaticServerOptions o;
    o.root = dir / "www";
    // Port 0 lets the system choose a free port, so tests can run side by side; client() asks the
    // started server which one it got.
    o.port = 0;
    o.notFound = std::move(notFound);
    o.acceptPostsUnder = {"/gamereport/"};
    o.log = [this](const ServedRequest& r) {
      std::lock_guard<std::mutex> lock(m);
      lines.push_back(r.line());
    };
    server = std::make_unique<StaticServer>(o);
    server->start();
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", server->port()); }
  // Ends the server's life, so send all requests before calling it. With no worker left to write,
  // lines is read without the lock.
  std::vector<std::string> log() {
    server->stop();  // every answer has been logged once the workers are done
    return lines;
  }
};

TEST(StaticServer, ServesFilesAndLogsEachRequest) {
  Served s;
  auto c = s.client();
  // The query takes no part in finding the file, and the log line below shows the path without it.
  auto small = c.Get("/a.txt?_t=1700000000");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(small->body, "hello");
  auto big = c.Get("/big.bin");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->body.size(), 3u * 1024 * 1024 + 7);
  auto inside = c.Get("/link-in.txt");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->body, "hello");
  EXPECT_EQ(c.Get("/missing.txt")->status, 404);
  EXPECT_EQ(c.Post("/gamereport/client/", "{}", "application/json")->status, 204);
  // The file exists, but posts are accepted under /gamereport/ alone, so this is a 404 and not a
  // 204.
  EXPECT_EQ(c.Post("/a.txt", "{}", "application/json")->status, 404);
  // A 404 may close the connection, and workers on different connections log
  // in whatever order they finish.
  EXPECT_THAT(s.log(), ::testing::UnorderedElementsAre(
                           "GET /a.txt 200 5", "GET /big.bin 200 3145735", "GET /link-in.txt 200 5",
                           "GET /missing.txt 404 0 (no such file)", "POST /gamereport/client/ 204 0",
                           "POST /a.txt 404 0"));
}

// The paths try plain and percent-encoded "..", a symlink to a file outside, an encoded NUL that
// would cut the name to a.txt if taken as a C string, and folders. The body is checked as well as
// the status, because a 404 could still carry the file's text.
TEST(StaticServer, NothingOutsideTheRootIsServed) {
  Served s;
  auto c = s.client();
  for (const char* path :
       {"/../secret.txt", "/%2e%2e/secret.txt", "/v1/../../secret.txt", "/v1/%2E%2E/../secret.txt",
        "/link-out.txt", "/a.txt%00.png", "/", "/empty-dir", "/v1/"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("outside the root"), std::string::npos) << path;
  }
}

TEST(StaticServer, LogsWhyItRefusedARequest) {
  Served s;
  auto c = s.client();
  // The answers are dropped here: the client sees a 404 for all four, and just the log tells the
  // reasons apart.
  for (const char* path : {"/v1/../../secret.txt", "/link-out.txt", "/empty-dir", "/"}) c.Get(path);
  EXPECT_THAT(s.log(), ::testing::UnorderedElementsAre(
                           "GET /v1/../../secret.txt 404 0 (a \"..\" piece in the path)",
                           "GET /link-out.txt 404 0 (a symlink that leads out of the root)",
                           "GET /empty-dir 404 0 (a directory; folders are not listed)",
                           "GET / 404 0 (the root is not listed)"));
}

TEST(StaticServer, AnswersOneByteRangeWith206And416PastTheEnd) {
  Served s;
  // Written after the server has started: files are looked up when asked for, so no restart is
  // needed.
  s.dir.put("www/r.bin", "0123456789");
  struct Case {
    const char* range;
    int status;
    const char* body;
    const char* contentRange;  // "" for none
  };
  // With 10 bytes the last position is 9. "-3" means the last three, 10 - 3 = 7, so 7-9; "-30" is
  // cut to the whole file but is still a 206, and "8-100" ends at 9. Starting at 10 or asking for
  // the last 0 bytes leaves nothing to send, hence 416 with the size alone. Two ranges at once are
  // answered with the whole file and 200.
  const Case cases[] = {
      {"bytes=2-5", 206, "2345", "bytes 2-5/10"}, {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},   {"bytes=-30", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"}, {"bytes=9-9", 206, "9", "bytes 9-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},       {"bytes=-0", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", ""},
  };
  auto c = s.client();
  for (const auto& k : cases) {
    auto res = c.Get("/r.bin", {{"Range", k.range}});
    ASSERT_TRUE(res) << k.range;
    EXPECT_EQ(res->status, k.status) << k.range;
    EXPECT_EQ(res->body, k.body) << k.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), k.contentRange) << k.range;
    if (k.status != 416) {
      // The length is that of the piece sent, not of the file: 4 for "bytes=2-5".
      EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(std::strlen(k.body))) << k.range;
      EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes") << k.range;
    }
  }
  // A range deep into a file larger than one read chunk.
  auto tail = c.Get("/big.bin", {{"Range", "bytes=3145730-"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  // The file has 3145735 bytes, so from 3145730 on there are five.
  EXPECT_EQ(tail->body, std::string(5, 'b'));
}

TEST(StaticServer, ContinuesARangeOnlyForTheVersionIfRangeNames) {
  Served s;
  s.dir.put("www/r.bin", "0123456789");
  auto c = s.client();
  auto first = c.Get("/r.bin");
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  const std::string date = first->get_header_value("Last-Modified");
  // A leading quote marks a strong ETag; a weak one starts with W/ and could not be used to
  // continue a range.
  ASSERT_EQ(etag.front(), '"');
  ASSERT_NE(date, "");
  struct Case {
    std::string ifRange;
    int status;
    const char* body;
  };
  // If-Range compares strongly, so the same tag with W/ before it does not match. Without a match
  // the range is ignored and the whole file comes with 200, not an error.
  const Case cases[] = {{etag, 206, "789"},
                        {date, 206, "789"},
                        {"\"another\"", 200, "0123456789"},
                        {"W/" + etag, 200, "0123456789"}};
  for (const Case& k : cases) {
    auto res = c.Get("/r.bin", {{"Range", "bytes=7-"}, {"If-Range", k.ifRange}});
    ASSERT_TRUE(res) << k.ifRange;
    EXPECT_EQ(res->status, k.status) << k.ifRange;
    EXPECT_EQ(res->body, k.body) << k.ifRange;
  }
  // The file replaced in place (another size) gets another ETag, so the old
  // one no longer continues it.
  s.dir.put("www/r.bin", "abcdefghijkl");
  auto changed = c.Get("/r.bin", {{"Range", "bytes=7-"}, {"If-Range", etag}});
  ASSERT_TRUE(changed);
  // A 206 would send "hijkl", which a client would append to the old "0123456" and end up with a
  // mix of two versions.
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "abcdefghijkl");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

// Socket options such as SO_REUSEPORT can let two listeners share a port and split its
// connections, so a clash has to be an error from start(). Several requests follow because one
// alone might happen to reach the right server.
TEST(StaticServer, RefusesAPortInUseSayingSo) {
  Served s;
  StaticServerOptions o;
  o.root = s.dir / "www";
  o.port = s.server->port();
  StaticServer second(o);
  try {
    second.start();
    ADD_FAILURE() << "a second server listens on port " << o.port;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("already in use"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(std::to_string(o.port)), std::string::npos) << e.what();
  }
  // The first one still answers every request.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.client().Get("/a.txt")->status, 200);
}

// The file is in the folder, so the 404 comes from the notFound rule; a path without a rule is
// served as usual.
TEST(StaticServer, AnswersNotFoundForRuledPaths) {
  Served s({"/v1/md5en_US.zip"});
  auto c = s.client();
  EXPECT_EQ(c.Get("/v1/md5en_US.zip")->status, 404);
  EXPECT_EQ(c.Get("/a.txt")->status, 200);
}

TEST(StaticServer, RefusesARootThatIsNoDirectory) {
  TempDir dir;
  dir.put("file", "x");
  StaticServerOptions o;
  o.root = dir / "file";
  o.port = 0;
  // Constructing with a bad root must not throw, as this line is outside the expectation; the root
  // is refused by start().
  StaticServer server(o);
  EXPECT_THROW(server.start(), std::runtime_error);
}

}  // namespace
}  // namespace preflight
