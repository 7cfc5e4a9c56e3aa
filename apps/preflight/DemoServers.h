#pragma once
// The demo's servers: the sample release, with generated extra files, published
// into a temporary folder and served on loopback the way a launch meets trouble
// in the field:
//   hosts()    two area-list hosts (HOSTS entries); the first has nothing listening
//   mirrors()  two mirrors; the first answers 404 for the manifest, the second
//              (the same server as the second host) serves everything
// plus a settings file for `preflight run` that points HOSTS and REPORTURL at
// them. Servers answer on their own threads until stop() or destruction, which
// also removes the temporary folder.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Publisher.h"
#include "StaticServer.h"

namespace preflight {

// The resource version the demo publishes: the one examples/release.json names.
inline constexpr const char* kDemoResVersion = "1.1.0";

class DemoServers {
 public:
  // examples: the folder with app/ (its settings.json is the base of the
  // settings file), release/ and release.json, the release file. Throws std::exception with a clear message.
  DemoServers(const std::filesystem::path& examples, int extraFiles);
  ~DemoServers();
  DemoServers(const DemoServers&) = delete;
  DemoServers& operator=(const DemoServers&) = delete;

  const std::vector<std::string>& hosts() const { return hosts_; }
  const std::vector<std::string>& mirrors() const { return mirrors_; }
  const std::filesystem::path& settingsFile() const { return settingsFile_; }
  const std::filesystem::path& publishedDir() const { return www_; }
  const PublishReport& report() const { return report_; }

  void stop();
  // One line per request so far, each prefixed with the server that answered.
  std::vector<std::string> requests();

 private:
  std::filesystem::path temp_, www_, settingsFile_;
  std::vector<std::string> hosts_, mirrors_;
  PublishReport report_;
  std::mutex logMutex_;
  std::vector<std::string> requests_;
  std::unique_ptr<StaticServer> mirror1_, host2_;
};

}  // namespace preflight
