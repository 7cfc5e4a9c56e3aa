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
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Publisher.h"
#include "StaticServer.h"

namespace preflight {

// The resource version the demo publishes: the one examples/release.json names.
inline constexpr const char* kDemoResVersion = "1.1.0";

// What one of the demo's servers answered so far.
struct ServerTally {
  std::string server;  // "mirror 1", "host 2/mirror 2"
  int requests = 0;
  std::map<int, int> byStatus;  // HTTP status -> requests answered with it
  std::uint64_t bytes = 0;      // of the bodies sent
};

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
  // Per server, in the order of mirrors(): what it answered so far.
  std::vector<ServerTally> tallies();

 private:
  std::filesystem::path temp_, www_, settingsFile_;
  std::vector<std::string> hosts_, mirrors_;
  PublishReport report_;
  std::mutex logMutex_;
  std::vector<std::string> requests_;
  std::vector<ServerTally> tallies_;
  std::unique_ptr<StaticServer> mirror1_, host2_;
};

}  // namespace preflight
