#include "DemoCommand.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "Publisher.h"
#include "RunCommand.h"
#include "StaticServer.h"
#include "platform/ScriptHost.h"

#ifndef PREFLIGHT_SOURCE_DIR
#define PREFLIGHT_SOURCE_DIR "."
#endif
#ifndef PREFLIGHT_BUILD_DIR
#define PREFLIGHT_BUILD_DIR "."
#endif

namespace preflight {
namespace fs = std::filesystem;

namespace {

// The download root's folder inside the writable directory (fixed at start-up).
constexpr const char* kDownloadRootName = "0.0.1cached_res";

// A folder under the system's temporary directory, removed with this object.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/preflight-demo-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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
  fs::create_directories(dst / "text" / "demo");
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "note-%03d.txt", i);
    std::ofstream f(dst / "text" / "demo" / name, std::ios::binary);
    for (int line = 0; line < 40 + i; ++line) f << "Demo note " << i << ", line " << line << ".\n";
  }
}

// The sample settings with the demo's own hosts and report address.
void writeSettings(const fs::path& sample, const fs::path& dst, int downPort, int hostPort) {
  nlohmann::json doc = nlohmann::json::object();
  std::ifstream in(sample);
  if (in) doc = nlohmann::json::parse(in);
  doc["HOSTS"] = {loopback(downPort) + "/serverlist", loopback(hostPort) + "/serverlist"};
  doc["REPORTURL"] = loopback(hostPort) + "/gamereport/client/";
  std::ofstream(dst) << doc.dump(2) << "\n";
}

void describeDownloadRoot(const fs::path& root, std::ostream& out) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    out << "  no download root at " << root.string() << "\n";
    return;
  }
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    if (e.is_regular_file()) ++files;
  }
  out << "  download root: " << root.string() << " (" << files << " files, md5.txt lists them)\n";
}

}  // namespace

int demoCommand(const DemoOptions& options, std::ostream& out, std::ostream& err) {
  fs::path examples =
      options.examples.empty() ? fs::path(PREFLIGHT_SOURCE_DIR) / "examples" : options.examples;
  fs::path package = examples / "app";
  fs::path release = examples / "release";
  if (!fs::is_directory(package / "res") || !fs::is_directory(release)) {
    err << "preflight demo: the sample package and release are missing under " << examples.string() << "\n";
    return kExitFailure;
  }
  fs::path writable =
      options.writable.empty() ? fs::path(PREFLIGHT_BUILD_DIR) / "demo" / "writable" : options.writable;
  std::mutex logMutex;
  std::vector<std::string> requests;
  auto logAs = [&](std::string who) {
    return [&, who](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex);
      requests.push_back(who + line);
    };
  };

  try {
    TempDir temp;
    fs::path www = temp.path() / "www";
    fs::create_directories(www);
    stageRelease(release, temp.path() / "release", options.files);

    const std::string manifestPath =
        std::string("/") + kDemoResVersion + "/" + manifestFileName(defaultLocale());
    StaticServer mirror1({www, "127.0.0.1", 0, {manifestPath}, {}, logAs("mirror 1:        ")});
    StaticServer host2({www, "127.0.0.1", 0, {}, {"/gamereport/"}, logAs("host 2/mirror 2: ")});
    int downPort = unusedLoopbackPort();
    int p1 = mirror1.start();
    int p2 = host2.start();

    PublishOptions po;
    po.from = temp.path() / "release";
    po.out = www;
    po.appVersion = defaultAppVersion();
    po.resVersion = kDemoResVersion;
    po.mirrors = {loopback(p1), loopback(p2)};
    PublishReport report = publish(po);
    writeSettings(package / "settings.json", temp.path() / "settings.json", downPort, p2);

    out << "Published resource version " << kDemoResVersion << " (" << report.records.size() << " files, "
        << report.bytes << " bytes) to " << www.string() << "\n"
        << "  area-list hosts: " << loopback(downPort) << " (down), " << loopback(p2) << "\n"
        << "  mirrors:         " << loopback(p1) << " (404 for the manifest), " << loopback(p2) << "\n\n";

    if (options.fresh) fs::remove_all(writable);
    fs::create_directories(writable);
    RunOptions run;
    run.package = package;
    run.writable = writable;
    run.settingsFile = temp.path() / "settings.json";
    if (auto problem = validateRunOptions(run)) {
      err << "preflight demo: " << *problem << "\n";
      return kExitFailure;
    }
    int code = runLaunch(run);
    mirror1.stop();
    host2.stop();

    out << "\nWhat the servers saw:\n";
    if (requests.empty()) out << "  (no requests)\n";
    for (const auto& line : requests) out << "  " << line << "\n";
    out << "\nWhere everything went:\n";
    describeDownloadRoot(writable / kDownloadRootName, out);
    out << "  writable directory: " << writable.string() << " (the stored keys live here)\n"
        << "  the published release was in " << www.string() << " and is removed now\n\n";
    if (code == kExitNormal) {
      out << "A second `preflight demo` finds resource version " << kDemoResVersion
          << " recorded and downloads nothing; `preflight demo --fresh` starts from an empty writable "
             "directory.\n";
    } else {
      out << "The launch ended with exit code " << code << ".\n";
    }
    return code;
  } catch (const std::exception& e) {
    err << "preflight demo: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace preflight
