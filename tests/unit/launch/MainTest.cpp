/*
 * Runs runEntry on a simulated platform and looks at what is already prepared when the controller
 * factory is called, how the installed handler prints a script error, and where an exception
 * thrown by the factory ends up. The fixture collects log lines through a sink that captures the
 * fixture itself, so the destructor has to clear the sink before the fixture is gone.
 */
#include <gtest/gtest.h>

#include "launch/Main.h"
#include "platform/Log.h"
#include "platform/sim/SimPlatform.h"
#include "settings/PackageDefine.h"

namespace preflight {
namespace {

// Records the level each stack trace is asked for.
class TracingHost : public sim::SimScriptHost {
 public:
  std::vector<int> levels;
  std::string traceback(const std::string& message, int level) override {
    levels.push_back(level);
    return "trace(" + message + ")";
  }
};

class MainTest : public ::testing::Test {
 protected:
  MainTest()
      : p{sim.clock, sim.system,  sim.fs,     sim.dirs,   sim.store,
          sim.http,  sim.network, sim.device, sim.bridge, host} {
    log::setSink([this](const std::string& line) { logged.push_back(line); });
  }
  ~MainTest() override { log::setSink(nullptr); }

  // sim and host come before p because p is initialised from them and members are built in
  // declaration order.
  sim::SimPlatform sim;
  TracingHost host;
  Platform p;
  Settings settings;
  std::vector<std::string> logged, controllers;
};

const std::string kRule(40, '-');

TEST_F(MainTest, PreparesTheHostThenRunsStartup) {
  std::string pathSeen;
  bool popupsSeen = true;
  runEntry(p, settings, [&](const std::string& name) {
    controllers.push_back(name);
    pathSeen = host.searchPath();
    popupsSeen = sim.fs.popupNotify();
  });
  EXPECT_EQ(controllers, (std::vector<std::string>{"update"}));
  EXPECT_EQ(pathSeen, "?.lua;src/");
  EXPECT_FALSE(popupsSeen);
  EXPECT_EQ(settings.text("DOWNLOAD_PATH"), sim.writableDir() + "0.0.1cached_res/");
}

TEST_F(MainTest, ErrorHandlerPrintsFourPartsUntilTheSettingsSilenceIt) {
  runEntry(p, settings, nullptr);
  // Start-up logs a line of its own; without this it would precede the four parts.
  logged.clear();
  host.reportError("attempt to index a nil value");
  EXPECT_EQ(logged,
            (std::vector<std::string>{kRule, "LUA ERROR: attempt to index a nil value\n", "trace()", kRule}));
  EXPECT_EQ(host.levels, (std::vector<int>{2}));

  logged.clear();
  // The handler is not installed again: it goes quiet because the settings it works with have
  // changed.
  loadPackageDefine(settings, sim.clock);
  host.reportError("later");
  EXPECT_TRUE(logged.empty());
}

TEST_F(MainTest, AnErrorDuringStartGoesToTheHandler) {
  runEntry(p, settings,
           [](const std::string& name) { throw ScriptError("module '" + name + "' not found"); });
  EXPECT_EQ(host.reportedErrors(), (std::vector<std::string>{"module 'update' not found"}));
  ASSERT_EQ(logged.size(), 5u);  // the start-up line, then the four parts
  EXPECT_EQ(logged[2], "LUA ERROR: module 'update' not found\n");
}

}  // namespace
}  // namespace preflight
