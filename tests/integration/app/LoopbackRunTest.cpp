// Whole launches by `preflight run` against loopback servers: the sample app
// package, a release written by the publisher and served by the static server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "Publisher.h"
#include "RunProcess.h"
#include "StaticServer.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::runPreflight;
using testing::TempDir;

const std::string kDownloadRoot = "device/0.0.1cached_res/";

// A host that takes connections and never answers: the socket listens, so the
// system completes every handshake, but nothing ever reads or writes.
class StalledHost {
 public:
  StalledHost() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~StalledHost() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/serverlist"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The sample release (resource version 1.1.0) plus the given files, published
// and served on a free loopback port.
struct Site {
  TempDir dir;
  std::unique_ptr<StaticServer> server;
  std::string base;

  explicit Site(const std::vector<std::pair<std::string, std::string>>& extraFiles = {}) {
    fs::copy(fs::path(PREFLIGHT_SOURCE_DIR) / "examples/release", dir / "release",
             fs::copy_options::recursive);
    for (const auto& [name, content] : extraFiles) dir.put("release/" + name, content);
    fs::create_directories(dir / "www");
    StaticServerOptions o;
    o.root = dir / "www";
    o.port = 0;
    o.acceptPostsUnder = {"/gamereport/"};
    server = std::make_unique<StaticServer>(o);
    base = "http://127.0.0.1:" + std::to_string(server->start());
    PublishOptions p;
    p.from = dir / "release";
    p.out = dir / "www";
    p.appVersion = "0.0.1";
    p.resVersion = "1.1.0";
    p.mirrors = {base};
    publish(p);
  }
  std::string host() const { return base + "/serverlist"; }

  ProcessResult run(const std::vector<std::string>& hosts, const std::string& extraSettings = "",
                    const std::vector<std::string>& extraArgs = {}) {
    std::string list;
    for (const auto& h : hosts) list += (list.empty() ? "\"" : ", \"") + h + "\"";
    dir.put("settings.json", "{\"HOSTS\": [" + list + "], \"REPORTURL\": \"" + base +
                                 "/gamereport/client/\", \"SPLASHIMAGES\": []" + extraSettings + "}");
    std::vector<std::string> args{"run", "--writable", dir / "device", "--settings", dir / "settings.json"};
    args.insert(args.end(), {"--package", std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app"});
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return runPreflight(args, dir, std::chrono::seconds(90));
  }
};

TEST(LoopbackRun, AStalledAreaListHostFailsItsAttemptAndTheOtherHostServes) {
  StalledHost stalled;
  Site site;
  ProcessResult r = site.run({stalled.url(), site.host()}, ", \"AREA_LIST_TIMEOUT\": 1");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Sample game 1.1 started"), std::string::npos) << r.out;
}

TEST(LoopbackRun, FilesWithAnyNameAreFetchedUnderTheirOwnNames) {
  const std::vector<std::pair<std::string, std::string>> odd = {
      {"image/a b.png", "space"},
      {"image/what?.png", "question mark"},
      {"image/hash#1.png", "hash"},
      {"image/100%.png", "percent"},
      {"image/100%25.png", "percent, already encoded"},
      {"image/c++.png", "plus"},
      {"image/\xE4\xB8\xAD\xE6\x96\x87.png", "utf-8"},
      {"text/odd name+1.txt", "a compressed kind"},
  };
  Site site(odd);
  ProcessResult r = site.run({site.host(), site.host()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Sample game 1.1 started"), std::string::npos) << r.out;
  for (const auto& [name, content] : odd) EXPECT_EQ(site.dir.read(kDownloadRoot + name), content) << name;
  std::string manifest = site.dir.read(kDownloadRoot + "md5.txt");
  for (const auto& [name, content] : odd) EXPECT_NE(manifest.find(name + "@"), std::string::npos) << name;
}

// Nothing draws a headless run's pictures, so it reads only their sizes: the
// loading scene's memory report (DEBUG_MEM, in the log at hand-over) says so.
TEST(LoopbackRun, AHeadlessRunReadsOnlyTheSizesOfTheLoadingScreensImages) {
  Site site;
  ProcessResult r = site.run({site.host()}, ", \"DEBUG_MEM\": true", {"--verbose"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::size_t line = r.err.find("/examples/app/res/image/ui/login/dldt.jpg\" 1136x640 uses=");
  ASSERT_NE(line, std::string::npos) << r.err;
  EXPECT_NE(r.err.substr(line, r.err.find('\n', line) - line).find("KB, not decoded"), std::string::npos)
      << r.err.substr(line, 200);
}

}  // namespace
}  // namespace preflight
