#include "DemoServers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ReleaseConfig.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

fs::path makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/preflight-demo-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

// A loopback port with nothing listening on it: the area-list host that is down.
int unusedLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("cannot open a socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  if (port <= 0) throw std::runtime_error("cannot find a free loopback port");
  return port;
}

std::string loopback(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// The sample release plus `count` generated text files, so the progress bar has
// something to show. The content is fixed, so a second demo publishes the same.
void stageRelease(const fs::path& sample, const fs::path& dst, int count) {
  fs::copy(sample, dst, fs::copy_options::recursive);
  if (count <= 0) return;
  fs::create_directories(dst / "text" / "demo");
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "note-%03d.txt", i);
    std::ofstream f(dst / "text" / "demo" / name, std::ios::binary);
    for (int line = 0; line < 40 + i; ++line) f << "Demo note " << i << ", line " << line << ".\n";
  }
}

// The sample settings with the demo's own hosts and report address.
void writeSettings(const fs::path& sample, const fs::path& dst, const std::vector<std::string>& hosts,
                   const std::string& reportUrl) {
  nlohmann::json doc = nlohmann::json::object();
  std::ifstream in(sample);
  if (in) doc = nlohmann::json::parse(in);
  doc["HOSTS"] = hosts;
  doc["REPORTURL"] = reportUrl;
  std::ofstream(dst) << doc.dump(2) << "\n";
}

}  // namespace

DemoServers::DemoServers(const fs::path& examples, int extraFiles) : temp_(makeTempDir()) {
  try {
    www_ = temp_ / "www";
    fs::create_directories(www_);
    stageRelease(examples / "release", temp_ / "release", extraFiles);
    // The sample release file says what to publish; the demo puts its own
    // folder, output and loopback mirrors in place of those it names.
    PublishOptions po = readReleaseConfig(examples / "release.json");

    // Named once here; the log lines are prefixed with the name padded to one width.
    tallies_ = {{"mirror 1"}, {"host 2/mirror 2"}};
    std::size_t width = 0;
    for (const auto& t : tallies_) width = std::max(width, t.server.size());
    auto logAs = [this, width](std::size_t server) {
      std::string prefix = tallies_[server].server + ":";
      prefix.resize(width + 2, ' ');
      return [this, server, prefix](const ServedRequest& r) {
        std::lock_guard<std::mutex> lock(logMutex_);
        requests_.push_back(prefix + r.line());
        ServerTally& t = tallies_[server];
        ++t.requests;
        ++t.byStatus[r.status];
        t.bytes += r.bytes;
      };
    };
    const std::string manifestPath =
        "/" + po.resVersion + "/" + manifestFileName(po.locale.empty() ? defaultLocale() : po.locale);
    mirror1_ = std::make_unique<StaticServer>(
        StaticServerOptions{www_, "127.0.0.1", 0, {manifestPath}, {}, logAs(0)});
    host2_ = std::make_unique<StaticServer>(
        StaticServerOptions{www_, "127.0.0.1", 0, {}, {"/gamereport/"}, logAs(1)});
    int down = unusedLoopbackPort();
    int p1 = mirror1_->start();
    int p2 = host2_->start();
    hosts_ = {loopback(down) + "/serverlist", loopback(p2) + "/serverlist"};
    mirrors_ = {loopback(p1), loopback(p2)};

    po.from = temp_ / "release";
    po.out = www_;
    po.mirrors = mirrors_;
    report_ = publish(po);
    settingsFile_ = temp_ / "settings.json";
    writeSettings(examples / "app" / "settings.json", settingsFile_, hosts_,
                  loopback(p2) + "/gamereport/client/");
  } catch (...) {
    stop();
    std::error_code ec;
    fs::remove_all(temp_, ec);
    throw;
  }
}

DemoServers::~DemoServers() {
  stop();
  std::error_code ec;
  fs::remove_all(temp_, ec);
}

void DemoServers::stop() {
  if (mirror1_) mirror1_->stop();
  if (host2_) host2_->stop();
}

std::vector<std::string> DemoServers::requests() {
  std::lock_guard<std::mutex> lock(logMutex_);
  return requests_;
}

std::vector<ServerTally> DemoServers::tallies() {
  std::lock_guard<std::mutex> lock(logMutex_);
  return tallies_;
}

}  // namespace preflight
