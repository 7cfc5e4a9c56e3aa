// A game delivered in a code archive runs through the script host the way the
// hand-over starts it: archive, framework, require "GameClient", call start.
#include <gtest/gtest.h>

#include "integration/script/ScriptFixtures.h"
#include "platform/desktop/LuaScriptHost.h"
#include "platform/posix/PosixDirs.h"
#include "platform/sim/SimKeyValueStore.h"
#include "script/GameInterface.h"
#include "script/ModuleBinding.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Each line put on the board proves one thing the game relies on: settings as globals, the string
// helpers, and JSON, where a null must read as nil or a "!" would follow the level. The duration
// 3725 is 1 h, 2 min and 5 s, shown as 01:02:05. The file is written before update.exit, so the
// test can read it after the run.
constexpr const char* kGameClient = R"lua(
local Scoreboard = require("game.Scoreboard")
local StringUtil = require("StringUtil")
local FileUtil = require("FileUtil")

local GameClient = class("GameClient")

function GameClient.start()
  local board = Scoreboard.new(APPResVersion)
  local parts = string.split(APPResVersion, "_")
  board:add("version=" .. parts[1] .. "+" .. parts[2])
  board:add("first host=" .. HOSTS[1])
  board:add("time=" .. StringUtil.formatDuration(3725))
  board:add("image=" .. StringUtil.fixImageName("hero.png?v=3"))
  local record = StringUtil.jsonToTable('{"level":4,"boss":{"name":"crab"},"none":null}')
  board:add("boss=" .. record.boss.name .. "@" .. record.level .. (record.none == nil and "" or "!"))
  FileUtil.writeFile(OUT_DIR .. "result.txt", board:text())
  if storage.get("SecondRes") == "" then
    storage.set("SecondRes", "1")
    storage.flush()
  end
  update.exit()
end

return GameClient
)lua";

// Packed in compiled form in a subdirectory, so the dot in "game.Scoreboard" must lead to
// game/Scoreboard.luac.
constexpr const char* kScoreboard = R"lua(
local Scoreboard = class("Scoreboard")
function Scoreboard:ctor(title) self.lines = {title} end
function Scoreboard:add(line) self.lines[#self.lines + 1] = line end
function Scoreboard:text() return table.concat(self.lines, "\n") end
return Scoreboard
)lua";

class GameArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings s;
    s.set("APPResVersion", "1.2.0_15");
    s.set("HOSTS", TextList{"http://127.0.0.1:1", "http://127.0.0.1:2"});
    // The script appends "result.txt" directly to this value, so the path has to end with a
    // separator.
    s.set("OUT_DIR", dir_.path());
    installGameInterface(host_, dirs_, store_, s);
    // What the launch controller binds as `update`; exit ends the process.
    bindModule(host_.state(), "update", {{"exit", [this](const ScriptArgs&) -> ScriptArgs {
                                            // The exit is noted in the host and the test process
                                            // lives on, which is what lets the tests ask for
                                            // exited and exitCode.
                                            host_.exit(kExitNormal);
                                            return {};
                                          }}});
  }

  // The hand-over's steps once the archive is loaded (or refused).
  void startGame() {
    // The framework has to come first, because GameClient calls class while it is being loaded.
    // The call then finds the table that require returned under the module's name.
    host_.loadFramework();
    host_.require("GameClient");
    host_.call("GameClient", "start");
  }

  TempDir dir_;
  PosixDirs dirs_;
  sim::SimKeyValueStore store_;
  // Declared last and so destroyed first, while the directories and the store handed to it still
  // exist.
  LuaScriptHost host_;
};

TEST_F(GameArchiveTest, StartsFromItsArchiveAndEndsTheProcessThroughUpdate) {
  // One module as source and one compiled, so a single start covers both kinds of archive entry.
  testing::writeZip(dir_ / "game.zip", {{"GameClient.lua", kGameClient},
                                        {"game/Scoreboard.luac", testing::compileChunk(kScoreboard)}});
  ASSERT_TRUE(host_.loadArchive(dir_ / "game.zip"));
  startGame();
  EXPECT_TRUE(host_.exited());
  EXPECT_EQ(host_.exitCode(), kExitNormal);
  EXPECT_EQ(dir_.read("result.txt"),
            "1.2.0_15\nversion=1.2.0+15\nfirst host=http://127.0.0.1:1\ntime=01:02:05\nimage=hero.png\n"
            "boss=crab@4");
  // Read from the durable side of the store, so the script's flush is checked as well as its set.
  EXPECT_EQ(store_.durable().at("SecondRes"), "1");
}

TEST_F(GameArchiveTest, ADamagedArchiveIsRefusedAndTheGameIsThenMissing) {
  testing::writeZip(dir_ / "game.zip", {{"GameClient.lua", kGameClient}});
  std::string bytes = dir_.read("game.zip");
  // A zip's closing record takes 22 bytes when it has no comment, so cutting 30 removes it and the
  // tail of the directory before it.
  dir_.put("game.zip", bytes.substr(0, bytes.size() - 30));  // the end of the central directory is gone
  LogCapture log;
  EXPECT_FALSE(host_.loadArchive(dir_ / "game.zip"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "code archive " + (dir_ / "game.zip") + " refused: Not a zip archive");
  // The refusal itself does not throw. The failure appears at require, as a ScriptError, because
  // no module came from the archive.
  try {
    startGame();
    ADD_FAILURE() << "the game started";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("module 'GameClient' not found"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(host_.exited());
}

}  // namespace
}  // namespace preflight
