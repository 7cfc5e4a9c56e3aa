#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "RunProcess.h"
#include "StaticServer.h"
#include "platform/ScriptHost.h"

namespace preflight {
namespace {

using testing::ProcessResult;
using testing::runPreflight;
using testing::TempDir;

// Area-list hosts that answer 404 to everything: the launch uses up its
// attempts and asks "Reconnect" or "Quit", on Android through the native
// bridge's alert method.
struct DeadHosts {
  TempDir dir;
  std::mutex mutex;
  int areaListRequests = 0;
  std::unique_ptr<StaticServer> server;

  DeadHosts() {
    dir.put("www/.keep", "");
    StaticServerOptions o;
    o.root = dir / "www";
    o.port = 0;
    o.log = [this](const ServedRequest& r) {
      std::lock_guard lock(mutex);
      if (r.path.find("/arealist_") != std::string::npos) ++areaListRequests;
    };
    server = std::make_unique<StaticServer>(o);
    int port = server->start();
    std::string host = "\"http://127.0.0.1:" + std::to_string(port) + "/serverlist\"";
    dir.put("settings.json", "{\"HOSTS\": [" + host + ", " + host + "], \"REPORTURL\": \"http://127.0.0.1:" +
                                 std::to_string(port) + "/report/\", \"SPLASHIMAGES\": []}");
  }
  int requests() {
    std::lock_guard lock(mutex);
    return areaListRequests;
  }
  ProcessResult run(const std::vector<std::string>& answers) {
    std::vector<std::string> args{"run",
                                  "--package",
                                  std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app",
                                  "--writable",
                                  dir / "device",
                                  "--settings",
                                  dir / "settings.json",
                                  "--platform",
                                  "android"};
    for (const auto& a : answers) {
      args.push_back("--answer");
      args.push_back(a);
    }
    return runPreflight(args, dir);
  }
};

TEST(AndroidAlertRun, TheBridgeAlertIsAnsweredAndItsAnswerComesBack) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    int code;
    bool retried;  // the area list was asked for again after the alert
    std::vector<const char*> said;
  } cases[] = {
      // "Quit" is the second button: its answer ends the process.
      {"quit", {"Quit"}, kExitByDialog, false, {"pressed \"Quit\" (unattended)"}},
      // "Reconnect", the first, starts eleven attempts more.
      {"reconnect, then quit",
       {"Reconnect", "Quit"},
       kExitByDialog,
       true,
       {"pressed \"Reconnect\" (unattended)", "pressed \"Quit\" (unattended)"}},
      // Nobody to ask: the run ends instead of waiting for ever.
      {"nobody to answer", {}, kExitNoAnswer, false, {"cannot answer the dialog \"Connection to the server"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeadHosts hosts;
    ProcessResult r = hosts.run(c.answers);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Eleven attempts bring the alert up; a retry makes more.
    if (c.retried)
      EXPECT_GT(hosts.requests(), 11);
    else
      EXPECT_EQ(hosts.requests(), 11);
    for (const char* s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace preflight
