#pragma once
// A published release on a loopback server (http, or https with a given
// certificate), and an app package and settings file for `preflight run`
// against it: the sample package without its opening video (so a launch does
// not wait for it) and the sample release plus `extraFiles` small text files.
//
// The server answers the area list and the version folder from the published
// tree, 404 for the paths in notFound, and holds the answers for the paths in
// held until release() (or its bound), as a mirror that stalls. It records the
// path of every GET it saw.
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Publisher.h"
#include "integration/desktop/LoopbackServer.h"
#include "support/TempDir.h"

namespace preflight::testing {

inline constexpr const char* kReleaseVersion = "1.1.0";

struct ReleaseOptions {
  int extraFiles = 0;              // text/t/f001.txt ... published beside the sample release
  std::set<std::string> notFound;  // request paths answered 404
  std::set<std::string> held;      // request paths whose answers wait for release()
  std::string certFile, keyFile;   // both set: https
  // Called with the staged release folder (ending with "/") before it is published, to change it.
  std::function<void(const std::string& releaseDir)> stage;
};

class ReleaseServer {
 public:
  explicit ReleaseServer(const ReleaseOptions& options = {}) : options_(options) {
    namespace fs = std::filesystem;
    fs::path examples = fs::path(PREFLIGHT_SOURCE_DIR) / "examples";
    std::unique_ptr<httplib::Server> server;
    if (!options.certFile.empty()) {
      server = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    } else {
      server = std::make_unique<httplib::Server>();
    }
    server_ =
        std::make_unique<LoopbackServer>(std::move(server), options.certFile.empty() ? "http" : "https");
    server_->server().Get(".*",
                          [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_->server().Post(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    fs::copy(examples / "release", dir_ / "release", fs::copy_options::recursive);
    for (int i = 1; i <= options.extraFiles; ++i) dir_.put("release/" + extraFile(i), text(i));
    if (options.stage) options.stage(dir_ / "release/");
    PublishOptions po;
    po.from = dir_ / "release";
    po.out = dir_ / "www";
    po.appVersion = defaultAppVersion();
    po.resVersion = kReleaseVersion;
    po.mirrors = {server_->url("")};
    publish(po);

    fs::create_directories(dir_ / "pkg");
    fs::copy(examples / "app" / "res", dir_ / "pkg/res", fs::copy_options::recursive);
    fs::remove(dir_ / "pkg/res/open.mp4");
    nlohmann::json settings = {{"HOSTS", {server_->url("/serverlist")}},
                               {"REPORTURL", server_->url("/gamereport/client/")},
                               {"LOCALETYPE", "en_US"},
                               {"SPLASHIMAGES", nlohmann::json::array()},
                               {"LOGLEVEL", 1}};
    dir_.put("settings.json", settings.dump());
  }
  ~ReleaseServer() { server_->release(); }

  static std::string extraFile(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "text/t/f%03d.txt", i);
    return name;
  }
  static std::string text(int i) {
    return std::string(static_cast<std::size_t>(100 + i), 'a' + i % 26) + "\n";
  }
  // The request path of a release file.
  static std::string pathOf(const std::string& file) {
    return std::string("/") + kReleaseVersion + "/" + file;
  }

  std::string package() const { return dir_ / "pkg"; }
  std::string settingsFile() const { return dir_ / "settings.json"; }
  std::string url(const std::string& path) const { return server_->url(path); }
  // The arguments of a run into `writable`.
  std::vector<std::string> runArgs(const std::string& writable) const {
    return {"run", "--package", package(), "--writable", writable, "--settings", settingsFile()};
  }
  void release() { server_->release(); }
  std::vector<std::string> gets() {
    std::lock_guard lock(mutex_);
    return gets_;
  }
  // The GETs of release files (the version folder), manifest excluded, sorted.
  std::vector<std::string> filesFetched() {
    std::vector<std::string> out;
    std::string folder = std::string("/") + kReleaseVersion + "/";
    for (const auto& g : gets()) {
      if (g.rfind(folder, 0) == 0 && g.find("/md5") == std::string::npos)
        out.push_back(g.substr(folder.size()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      gets_.push_back(req.path);
    }
    if (options_.notFound.count(req.path)) {
      res.status = 404;
      return;
    }
    if (options_.held.count(req.path)) server_->hold(std::chrono::milliseconds(60000));
    std::string rel = req.path.substr(1);
    if (rel.find("..") != std::string::npos) {
      res.status = 404;
      return;
    }
    std::string body = dir_.read("www/" + rel);
    if (body == "<missing>" || std::filesystem::is_directory(dir_ / ("www/" + rel))) {
      res.status = 404;
      return;
    }
    res.set_content(body, "application/octet-stream");
  }

  ReleaseOptions options_;
  TempDir dir_;
  std::unique_ptr<LoopbackServer> server_;
  std::mutex mutex_;
  std::vector<std::string> gets_;
};

}  // namespace preflight::testing
