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

TEST(GameLaunch, ALuaGameInAnArchiveStartsThroughGameAppAndEndsThroughUpdate) {
  sim::SimPlatform sim;
  sim.system.setTargetPlatform(TargetPlatform::Linux);
  LuaScriptHost host({.platform = TargetPlatform::Linux, .moduleRoot = sim.appRoot()});
  Platform platform{sim.clock,   sim.system, sim.fs,     sim.dirs, sim.store, sim.http,
                    sim.network, sim.device, sim.bridge, host,     nullptr};
  sim.addAppFile("res/placeholder", "");
  testing::writeZip(sim.appRoot() + "res/game.zip", {{"GameClient.lua", kGameClient}});
  // A document with areas and no resources goes straight to the game.
  sim.http.onPrefix("http://hosts.test/serverlist/arealist_").always(sim::SimHttpAnswer::ok("<areas/>"));

  Engine engine(platform);
  // A store of the launcher's own: the scripts must see it, not the process-wide one.
  Settings own;
  installGameInterface(host, sim.dirs, sim.store, own);
  SettingOverrides overrides{{"HOSTS", Value(TextList{"http://hosts.test/serverlist"})}};
  Launcher launcher(platform, engine, own, overrides, launcherBindings(host));
  startLaunch(launcher);
  engine.runFor(30);

  ASSERT_TRUE(host.exited()) << "the game never ended the process";
  EXPECT_EQ(host.exitCode(), kExitNormal);
  std::ifstream in(sim.writableDir() + "0.0.1cached_res/game-saw.txt");
  std::stringstream saw;
  saw << in.rdbuf();
  EXPECT_EQ(saw.str(), "a|b||c\na/b.png\n0.0.1\ntrue\nfalse");
  EXPECT_TRUE(settings().get("DOWNLOAD_PATH").isAbsent());
}

}  // namespace
}  // namespace preflight
