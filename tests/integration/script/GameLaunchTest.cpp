// A Lua game in a code archive, started by a whole launch: the real launch
// controller and Lua host, the sim platform's network and device.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ScriptFixtures.h"
#include "engine/Engine.h"
#include "launch/LaunchEntry.h"
#include "platform/desktop/LuaScriptHost.h"
#include "platform/sim/SimPlatform.h"
#include "script/GameInterface.h"
#include "script/LauncherBindings.h"

namespace preflight {
namespace {

// Uses what the launcher leaves for games, writes what it saw, and ends the
// process through the controller.
constexpr const char* kGameClient = R"(
local FileUtil = require("FileUtil")
local StringUtil = require("StringUtil")
local M = {}
function M.start()
  local lines = {
    table.concat(string.split("a,b,,c", ","), "|"),
    StringUtil.fixImageName("a/b.png?v=2"),
    tostring(updater.getAppVersion()),
    tostring(AREA_LIST ~= nil),
    tostring(update.isHostNameReachable(42)),
  }
  FileUtil.checkDirOK(DOWNLOAD_PATH)
  FileUtil.writeFile(DOWNLOAD_PATH .. "game-saw.txt", table.concat(lines, "\n"))
  update.exit()
end
return M
)";

// One process on the sim platform with the real Lua host: the app package's
// game.zip, an area-list host, and the launcher with the game interface.
class GameLaunch : public ::testing::Test {
 protected:
  GameLaunch() {
    sim.system.setTargetPlatform(TargetPlatform::Linux);
    sim.addAppFile("res/placeholder", "");
  }
  sim::SimHttpRoute& areaList() { return sim.http.onPrefix("http://hosts.test/serverlist/arealist_"); }
  // The launch until the loop has run 30 s; the game must end the process.
  void launch(SettingOverrides overrides = {}) {
    overrides["HOSTS"] = Value(TextList{"http://hosts.test/serverlist"});
    // A store of the launcher's own: the scripts must see it, not the process-wide one.
    installGameInterface(host, sim.dirs, sim.store, own);
    Launcher launcher(platform, engine, own, overrides, launcherBindings(host));
    startLaunch(launcher);
    engine.runFor(30);
    ASSERT_TRUE(host.exited()) << "the game never ended the process";
    EXPECT_EQ(host.exitCode(), kExitNormal);
  }
  std::string gameSaw() {
    std::ifstream in(sim.writableDir() + "0.0.1cached_res/game-saw.txt");
    std::stringstream saw;
    saw << in.rdbuf();
    return saw.str();
  }

  sim::SimPlatform sim;
  LuaScriptHost host{{.platform = TargetPlatform::Linux, .moduleRoot = sim.appRoot()}};
  Platform platform{sim.clock,   sim.system, sim.fs,     sim.dirs, sim.store, sim.http,
                    sim.network, sim.device, sim.bridge, host,     nullptr};
  Engine engine{platform};
  Settings own;
};

TEST_F(GameLaunch, ALuaGameInAnArchiveStartsThroughGameAppAndEndsThroughUpdate) {
  testing::writeZip(sim.appRoot() + "res/game.zip", {{"GameClient.lua", kGameClient}});
  // A document with areas and no resources goes straight to the game.
  areaList().always(sim::SimHttpAnswer::ok("<areas/>"));
  launch();
  EXPECT_EQ(gameSaw(), "a|b||c\na/b.png\n0.0.1\ntrue\nfalse");
  EXPECT_TRUE(settings().get("DOWNLOAD_PATH").isAbsent());
}

// The first game reads the controller with method calls, puts the archive of
// its next version where the hand-over finds the game, drops its own modules
// and calls updateSelf. The second game (the new archive's) appends what it saw.
constexpr const char* kFirstGame = R"(
local FileUtil = require("FileUtil")
local M = {}
function M.start()
  local us = update.us
  local lines = {
    "first " .. require("levels") .. " " .. MARK .. " area " .. AREA_LIST[1].xarg.id,
    update.name .. " " .. update.packageRoot .. " " .. tostring(update.inited) .. " " .. us.status,
    tostring(update:isHostNameReachable("hosts.test")) .. " " ..
      tostring(update.isHostNameReachable("hosts.test")) .. " " ..
      tostring(update:isHostNameReachable("elsewhere.test")),
  }
  FileUtil.checkDirOK(DOWNLOAD_PATH)
  FileUtil.writeFile(DOWNLOAD_PATH .. "game-saw.txt", table.concat(lines, "\n"))
  FileUtil.writeFile(DOWNLOAD_PATH .. "game.zip", FileUtil.readFile(NEXT_GAME))
  package.loaded.GameClient = nil
  package.loaded.levels = nil
  update:updateSelf(DOWNLOAD_PATH .. "game.zip")
end
return M
)";

constexpr const char* kSecondGame = R"(
local FileUtil = require("FileUtil")
local M = {}
function M.start()
  local saw = FileUtil.readFile(DOWNLOAD_PATH .. "game-saw.txt")
  FileUtil.writeFile(DOWNLOAD_PATH .. "game-saw.txt",
    saw .. "\nsecond " .. require("levels") .. " " .. MARK .. " area " .. AREA_LIST[1].xarg.id)
  update:exit()
end
return M
)";

TEST_F(GameLaunch, AfterUpdateSelfTheNextLaunchRunsTheNewArchivesModulesWithItsOwnSettings) {
  sim.network.setReachableHosts({"hosts.test"});
  testing::writeZip(sim.appRoot() + "res/game.zip",
                    {{"GameClient.lua", kFirstGame}, {"levels.lua", "return 'levels-1'"}});
  const std::string next = sim.writableDir() + "next-game.zip";
  testing::writeZip(next, {{"GameClient.lua", kSecondGame}, {"levels.lua", "return 'levels-2'"}});
  // Each launch's area list names other areas and another config value.
  sim::SimHttpRoute& route = areaList();
  route.queue(sim::SimHttpAnswer::ok(R"(<areas><area id="1"/></areas><config><mark>one</mark></config>)"));
  route.always(sim::SimHttpAnswer::ok(R"(<areas><area id="2"/></areas><config><mark>two</mark></config>)"));
  launch({{"NEXT_GAME", Value(next)}});
  EXPECT_EQ(gameSaw(),
            "first levels-1 one area 1\n"
            "update update true Loading\n"
            "true true false\n"
            "second levels-2 two area 2");
}

}  // namespace
}  // namespace preflight
