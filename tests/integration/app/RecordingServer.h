#pragma once
// A static server over a folder on a free loopback port that keeps the line of
// every request it answered ("GET /path status bytes"), and a launch of the
// sample app package against it with `--verbose`.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "StaticServer.h"

namespace preflight::testing {

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class RecordingServer {
 public:
  explicit RecordingServer(const std::filesystem::path& root) {
    StaticServerOptions so;
    so.root = root;
    so.port = 0;
    so.log = [this](const ServedRequest& r) {
      std::lock_guard lock(mutex_);
      requests_.push_back(r.line());
    };
    std::filesystem::create_directories(root);
    server_ = std::make_unique<StaticServer>(so);
    base_ = "http://127.0.0.1:" + std::to_string(server_->start());
  }
  // http://127.0.0.1:port, no "/" at the end.
  const std::string& base() const { return base_; }
  void stop() { server_->stop(); }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::unique_ptr<StaticServer> server_;
  std::string base_;
};

// `preflight run` of the sample app package with its settings file, the given
// settings put over it, writing below dir/device.
inline ProcessResult runSampleApp(const TempDir& dir, const nlohmann::json& overrides) {
  const std::filesystem::path examples = std::filesystem::path(PREFLIGHT_SOURCE_DIR) / "examples";
  nlohmann::json settings = nlohmann::json::parse(std::ifstream(examples / "app/settings.json"));
  settings.update(overrides);
  dir.put("settings.json", settings.dump());
  return runPreflight({"run", "--package", (examples / "app").string(), "--writable", dir / "device",
                       "--settings", dir / "settings.json", "--verbose"},
                      dir, std::chrono::seconds(60));
}

}  // namespace preflight::testing
