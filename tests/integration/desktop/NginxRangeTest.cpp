// The real client continuing a kept body against Debian's nginx on a loopback
// port, so the ranges, validators and Content-Range of a real server are read
// the way the scheduler reads them (PartialDownloads). Skipped on a machine
// without nginx (scripts/install-deps brings it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "integration/app/RunProcess.h"
#include "integration/desktop/LoopbackServer.h"
#include "platform/desktop/CurlHttpClient.h"
#include "platform/posix/SystemClock.h"
#include "support/TempDir.h"
#include "updater/PartialDownloads.h"

namespace preflight::testing {
namespace {

namespace fs = std::filesystem;

// An absolute path, since it is both probed with access() and handed to timeout as the command to
// run.
constexpr const char* kNginx = "/usr/sbin/nginx";

// Runs nginx over a temporary folder holding one 3 MiB file. The first complete download proves
// the server is up and also supplies the ETag that the test resumes with.
class NginxRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kNginx, X_OK) != 0) GTEST_SKIP() << "no " << kNginx;
    dir_.put("www/big.bin", content_);
    // nginx creates the last folder of each temp path itself, but not the parent.
    fs::create_directories(dir_ / "temp");
    // Another program can take the port between unusedPort() and nginx's bind, so each further
    // attempt uses a new one.
    for (int attempt = 0; attempt < 5 && !running(); ++attempt) start(unusedPort());
    ASSERT_TRUE(running()) << dir_.read("error.log");
  }
  void TearDown() override {
    // pid_ is the timeout process, which passes SIGTERM on to nginx. It stays -1 when SetUp
    // skipped, and kill() with -1 would signal every process the user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // One nginx process (no workers) that ends itself within a minute even if
  // this test never stops it.
  void start(int port) {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    // nginx heeds the user directive only when started as root; naming root there keeps it from
    // choosing its default unprivileged account.
    std::string user = ::geteuid() == 0 ? "user root root;\n" : "";
    // The stream is a temporary, so the configuration is flushed and closed before nginx is
    // spawned. With the daemon off, nginx stays a child of timeout, and its exit ends timeout too.
    std::ofstream(dir_ / "nginx.conf")
        << user << "daemon off;\nmaster_process off;\npid " << dir_ / "nginx.pid"
        << ";\nerror_log " << dir_ / "error.log"
        << " warn;\nevents { worker_connections 16; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << dir_ / "temp/body"
        << ";\n  proxy_temp_path " << dir_ / "temp/proxy"
        << ";\n  fastcgi_temp_path " << dir_ / "temp/fastcgi"
        << ";\n  uwsgi_temp_path " << dir_ / "temp/uwsgi"
        << ";\n  scgi_temp_path " << dir_ / "temp/scgi"
        << ";\n  server {\n    listen 127.0.0.1:" << port << ";\n    root " << dir_ / "www"
        << ";\n  }\n}\n";
    // After 60 seconds timeout sends SIGTERM, and 5 seconds later SIGKILL. The -e option gives
    // nginx a writable log for errors met before it has read the configuration.
    pid_ = spawnCaptured(
        "/usr/bin/timeout",
        {"-k", "5", "60", kNginx, "-p", dir_.path(), "-c", dir_ / "nginx.conf", "-e", dir_ / "error.log"},
        dir_ / "nginx.out", dir_ / "nginx.err");
    base_ = "http://127.0.0.1:" + std::to_string(port);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      // An nginx that cannot bind its port exits at once, so this ends the attempt early. The
      // child is reaped here, and pid_ is cleared so that TearDown does not signal a process ID
      // that may be reused.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      first_ = fetch({});
      if (first_.request && first_.request->statusCode() == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // A live process alone is not enough: one that never answered 200 counts as not running, and
  // SetUp tries again.
  bool running() const { return pid_ > 0 && first_.request && first_.request->statusCode() == 200; }

  // event stays empty when the request did not end within fetch()'s ten seconds.
  struct Answer {
    std::shared_ptr<HttpRequest> request;
    std::string event;
  };
  Answer fetch(const std::function<void(HttpRequest&)>& setup) {
    Answer a;
    // Shared with the callback, so an event that comes after the wait has given up does not write
    // to a dead local.
    auto event = std::make_shared<std::string>();
    a.request =
        http_.createRequest(base_ + "/big.bin", HttpMethod::Get, [event](const std::string& e, HttpRequest&) {
          // Progress is dropped because the loop below takes a non-empty event as the end of the
          // request.
          if (e != "progress") *event = e;
        });
    a.request->setDownloadTarget(dir_ / "big.bin");
    if (setup) setup(*a.request);
    a.request->start();
    double end = clock_.now() + 10;
    while (event->empty() && clock_.now() < end) {
      http_.pump();
      http_.waitUntil(clock_.now() + 0.05);
    }
    a.event = *event;
    return a;
  }
  Answer resume(const PartialDownloads::Partial& kept, const std::string& ifRange) {
    return fetch([&](HttpRequest& r) {
      // A failed ASSERT leaves only this lambda: the failure is recorded, but fetch() still starts
      // the request, without the two headers.
      ASSERT_TRUE(r.resumeBody(dir_ / "big.bin.part-resume", kept.bytes));
      // With 2202009 bytes kept, this asks for "bytes=2202009-", the remaining 943719. If-Range
      // makes the server send the whole file instead when the validator no longer matches.
      r.addHeader("Range: bytes=" + std::to_string(kept.bytes) + "-");
      r.addHeader("If-Range: " + ifRange);
    });
  }

  const std::string content_ = [] {
    std::string s(3u << 20, '\0');
    // i * 7 alone repeats every 256 bytes; i / 1000 breaks that, so a rest joined at the wrong
    // offset differs. Bytes 0 and 256 are both 0, but byte 1024 is 1.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7 + i / 1000) & 0xff);
    return s;
  }();
  TempDir dir_;
  pid_t pid_ = -1;
  std::string base_;
  SystemClock clock_;
  // Built from clock_, which therefore has to be declared before it.
  CurlHttpClient http_{clock_};
  Answer first_;
};

TEST_F(NginxRangeTest, AKeptBodyIsContinuedOnlyByTheRestOfTheSameVersion) {
  const std::string etag = PartialDownloads::validatorOf(*first_.request);
  ASSERT_EQ(etag, first_.request->responseHeader("ETag"));  // nginx's ETags are strong
  first_.request->cancel();
  // What a cut at 70% would have kept.
  const std::size_t at = content_.size() * 7 / 10;
  struct Case {
    const char* name;
    std::string ifRange;
    bool continues;
  };
  // The foreign tag keeps the quotes that ETag syntax demands, so it is refused for not matching
  // rather than for being malformed.
  const Case cases[] = {{"its ETag", etag, true}, {"another version's ETag", "\"0-0\"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, before resume() hands it to the request as the kept body.
    dir_.put("big.bin.part-resume", content_.substr(0, at));
    PartialDownloads::Partial kept{{"big.bin", "x"}, at, content_.size(), c.ifRange};
    Answer a = resume(kept, c.ifRange);
    ASSERT_EQ(a.event, "completed");
    EXPECT_EQ(a.request->statusCode(), c.continues ? 206 : 200);
    EXPECT_EQ(PartialDownloads::continues(*a.request, kept), c.continues);
    // Either way the body is the whole file: the kept bytes and the rest, or all of it anew.
    EXPECT_EQ(a.request->bodyLength(), content_.size());
    ASSERT_EQ(a.request->saveBodyToFile(dir_ / "saved.bin"), static_cast<long>(content_.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 3 MiB of binary data.
    EXPECT_TRUE(dir_.read("saved.bin") == content_);
    a.request->cancel();
    fs::remove(dir_ / "big.bin.part-resume");
  }
}

}  // namespace
}  // namespace preflight::testing
