/*
 * Each test builds its own host, feeds it modules from disk, zip archives or in-memory source, and
 * checks the outcome both from C++ and from inside Lua. Failures show in two ways: errorOf turns a
 * thrown ScriptError into text to compare, while LogCapture collects what a host only logs. The
 * log sink is process-wide, so a capture is created just before the step it watches. A loaded
 * module is cached under its name, so a test must call forget before a changed source for that
 * name can show.
 */
#include <gtest/gtest.h>

#include "integration/script/ScriptFixtures.h"
#include "platform/desktop/LuaScriptHost.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using testing::expectLua;
using testing::LogCapture;
using testing::TempDir;
using testing::writeZip;

// Runs Lua that checks things with assert; a failed assert fails the test.
std::string errorOf(const std::function<void()>& fn) {
  // Other exception types pass through and fail the test. When nothing is thrown, the marker text
  // returned below makes the caller's comparison fail instead of passing unnoticed.
  try {
    fn();
  } catch (const ScriptError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(LuaScriptHost, FindsModulesAlongTemplateAndPlainEntries) {
  TempDir root;
  root.put("src/app/Startup.lua", "return {name = 'startup'}");
  root.put("lib/x/y.lua", "return {name = 'xy'}");
  root.put("plain/p.lua", "return {name = 'p'}");
  root.put("src/broken.lua", "return {");
  LuaScriptHost host({.moduleRoot = root.path()});
  // An entry with "?" is a template, while one without it is a folder, with or without the
  // trailing slash. Dots in a module name become slashes, so "x.y" through "lib/?.lua" is
  // lib/x/y.lua under the module root.
  host.setSearchPath(host.searchPath() + ";lib/?.lua;src/;plain");
  EXPECT_EQ(host.searchPath(), "?.lua;lib/?.lua;src/;plain");
  expectLua(host, R"(
    assert(require("app.Startup").name == "startup")
    assert(require("x.y").name == "xy")
    assert(require("p").name == "p")
  )");
  EXPECT_TRUE(host.isLoaded("app.Startup"));

  std::string missing = errorOf([&] { host.require("nope.mod"); });
  EXPECT_NE(missing.find("module 'nope.mod' not found"), std::string::npos) << missing;
  EXPECT_NE(missing.find("no field package.preload['nope.mod']"), std::string::npos) << missing;
  EXPECT_NE(missing.find("no file '" + root.path() + "src/nope/mod.lua'"), std::string::npos) << missing;
  EXPECT_NE(missing.find("no file '" + root.path() + "lib/nope/mod.lua'"), std::string::npos) << missing;

  // A file that is found but does not compile is reported with its own path, so a syntax error
  // cannot be mistaken for a missing module.
  std::string broken = errorOf([&] { host.require("broken"); });
  EXPECT_NE(broken.find("error loading module 'broken' from file '" + root.path() + "src/broken.lua'"),
            std::string::npos)
      << broken;
}

TEST(LuaScriptHost, PreloadsRunOnceAndForgetDropsBothTables) {
  LuaScriptHost host;
  int runs = 0;
  host.preload("counted", [&] { ++runs; });
  EXPECT_TRUE(host.isPreloaded("counted"));
  EXPECT_FALSE(host.isLoaded("counted"));
  host.require("counted");
  host.require("counted");
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(host.isLoaded("counted"));

  // If forget cleared only the loaded entry, the next require would run the loader again and
  // succeed. The "not found" error shows that the loader is gone too.
  host.forget("counted");
  EXPECT_FALSE(host.isPreloaded("counted"));
  EXPECT_FALSE(host.isLoaded("counted"));
  EXPECT_NE(errorOf([&] { host.require("counted"); }).find("not found"), std::string::npos);

  // The comparison is exact: the text of an error thrown by a C++ loader passes through Lua with
  // no position or prefix added.
  host.preload("failing", [] { throw ScriptError("loader gave up"); });
  EXPECT_EQ(errorOf([&] { host.require("failing"); }), "loader gave up");
  EXPECT_FALSE(host.isLoaded("failing"));
}

TEST(LuaScriptHost, LooksInPreloadsThenArchivesThenThePath) {
  TempDir root;
  root.put("who.lua", "return 'path'");
  writeZip(root / "code.zip", {{"who.lua", "return 'archive'"}});
  LuaScriptHost host({.moduleRoot = root.path()});
  // Sources are added from the lowest rank to the highest while who.lua stays on disk, so each
  // later result shows precedence over the path and not just that the path had nothing to offer.
  expectLua(host, "assert(require('who') == 'path')");
  host.forget("who");
  ASSERT_TRUE(host.loadArchive(root / "code.zip"));
  expectLua(host, "assert(require('who') == 'archive')");
  host.forget("who");
  host.preloadSource("who", "return 'preload'");
  expectLua(host, "assert(require('who') == 'preload')");
}

TEST(LuaScriptHost, LoadsSourceAndPrecompiledModulesFromArchives) {
  TempDir root;
  // Both .lua and .luac endings are dropped from the module name. The entry pre/named.lua holds
  // bytecode under a source name, so the kind of chunk has to be told from its content. The image
  // and the folder entry must not stop the archive from loading.
  writeZip(root / "first.zip", {{"a/b.lua", "return 'first'"},
                                {"pre/compiled.luac", testing::compileChunk("return 'bytecode'")},
                                {"pre/named.lua", testing::compileChunk("return 'named bytecode'")},
                                {"images/logo.png", "\x89PNG not a module"},
                                {"a/", ""}});
  writeZip(root / "second.zip", {{"a/b.lua", "return 'second'"}});
  LuaScriptHost host;
  ASSERT_TRUE(host.loadArchive(root / "first.zip"));
  expectLua(host, R"(
    assert(require("a.b") == "first")
    assert(require("pre.compiled") == "bytecode")
    assert(require("pre.named") == "named bytecode")
  )");
  host.forget("a.b");
  ASSERT_TRUE(host.loadArchive(root / "second.zip"));
  expectLua(host, "assert(require('a.b') == 'second')");

  // The same archive that loaded above is now refused as a whole, although its a/b.lua is plain
  // source.
  LuaScriptHost sourcesOnly({.precompiledChunks = false});
  LogCapture log;
  EXPECT_FALSE(sourcesOnly.loadArchive(root / "first.zip"));
  EXPECT_TRUE(log.contains("binary chunk")) << (log.lines().empty() ? "" : log.lines().back());
}

TEST(LuaScriptHost, RefusesDamagedArchivesWholeWithALogLine) {
  TempDir root;
  writeZip(root / "good.zip", {{"keep.lua", "return 'good'"}});
  // Changing one X leaves the size the same and the Lua still valid, so only the checksum can
  // reveal the damage.
  std::string moduleSource = "return 'XXXXXXXXXXXXXXXX'";
  writeZip(root / "flipped.zip", {{"keep.lua", "return 'replaced'"}, {"m.lua", moduleSource}});
  {
    // Damage one byte of m.lua's stored data: the checksum no longer matches.
    std::string bytes = root.read("flipped.zip");
    auto at = bytes.find("XXXXXXXX");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'Y';
    root.put("flipped.zip", bytes);
  }
  std::string whole = root.read("good.zip");
  // A zip keeps its directory at the end, so the first half alone is no more recognisable as an
  // archive than plain text is.
  root.put("truncated.zip", whole.substr(0, whole.size() / 2));
  root.put("garbage.zip", "this is not an archive at all");
  writeZip(root / "syntax.zip", {{"keep.lua", "return 'replaced'"}, {"bad/mod.lua", "return {"}});

  LuaScriptHost host;
  ASSERT_TRUE(host.loadArchive(root / "good.zip"));
  // In flipped.zip and syntax.zip a good keep.lua comes before the bad entry, so a loader that
  // registered modules as it read them would already have replaced the first archive's version.
  const std::pair<std::string, std::string> cases[] = {
      {"flipped.zip", "m.lua: CRC error"},  {"truncated.zip", "Not a zip archive"},
      {"garbage.zip", "Not a zip archive"}, {"syntax.zip", "syntax.zip/bad/mod.lua:1:"},
      {"missing.zip", "No such file"},
  };
  for (const auto& [file, reason] : cases) {
    // A fresh capture for each case makes the count of exactly one line apply to this archive
    // alone.
    LogCapture log;
    EXPECT_FALSE(host.loadArchive(root / file)) << file;
    ASSERT_EQ(log.lines().size(), 1u) << file;
    EXPECT_NE(log.lines()[0].find("code archive " + (root / file) + " refused: "), std::string::npos)
        << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(reason), std::string::npos) << log.lines()[0];
  }
  // Nothing of a refused archive replaced what the good one gave.
  expectLua(host, "assert(require('keep') == 'good')");
  EXPECT_FALSE(host.isPreloaded("m"));
  EXPECT_NE(errorOf([&] { host.require("m"); }).find("not found"), std::string::npos);
}

TEST(LuaScriptHost, RaisesScriptErrorsWithTheErrorValueAsText) {
  LuaScriptHost host;
  host.preloadSource("Game", R"(
    local Game = {}
    function Game.fail() error("boom") end
    function Game.failTable() error(setmetatable({}, {__tostring = function() return "custom" end})) end
    function Game.failNil() error(nil) end
    function Game.ok() okCalled = true end
    return Game
  )");
  // This chunk returns nothing and only sets a global, so call has to find start through the
  // global of the module's name.
  host.preloadSource("GlobalStyle", "GlobalStyle = {start = function() started = true end}");
  // Preloading is not loading: call does not require the module by itself.
  EXPECT_EQ(errorOf([&] { host.call("Game", "ok"); }), "module 'Game' is not loaded");
  host.require("Game");
  host.call("Game", "ok");
  const std::pair<const char*, const char*> cases[] = {
      {"fail", "Game:3: boom"},
      {"failTable", "custom"},
      {"failNil", "nil"},
      {"missing", "module 'Game' has no function 'missing'"},
  };
  for (const auto& [fn, message] : cases) EXPECT_EQ(errorOf([&] { host.call("Game", fn); }), message) << fn;
  host.require("GlobalStyle");
  host.call("GlobalStyle", "start");
  expectLua(host, "assert(okCalled and started)");
}

TEST(LuaScriptHost, KeepsTheStackOfTheLastErrorForTheHandler) {
  LuaScriptHost host;
  host.preloadSource("Deep", R"(
    local M = {}
    local function inner() error("deep failure") end
    function M.outer() inner() end
    return M
  )");
  host.require("Deep");
  std::string handled;
  // The handler runs from reportError, after the exception has already left the Lua call. The live
  // stack no longer holds inner or outer by then, so traceback has to answer from the stack kept
  // when the error was raised.
  host.setErrorHandler([&](const std::string& error) { handled = error + "\n" + host.traceback("", 2); });
  try {
    host.call("Deep", "outer");
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    host.reportError(e.what());
  }
  EXPECT_NE(handled.find("Deep:3: deep failure"), std::string::npos) << handled;
  EXPECT_NE(handled.find("stack traceback:"), std::string::npos) << handled;
  // Lua describes inner as an upvalue because outer captures it as a local. It finds the name
  // Deep.outer by looking through the loaded modules, so this also relies on the module having
  // been required.
  EXPECT_NE(handled.find("in upvalue 'inner'"), std::string::npos) << handled;
  EXPECT_NE(handled.find("in function 'Deep.outer'"), std::string::npos) << handled;

  LuaScriptHost bare;
  LogCapture log;
  bare.reportError("unhandled");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"unhandled"});
}

TEST(LuaScriptHost, ExitRecordsTheFirstCodeAndPrintGoesToTheLog) {
  const std::pair<const char*, int> cases[] = {{"os.exit(3)", 3}, {"os.exit(false)", 1}, {"os.exit()", 0}};
  for (const auto& [code, expected] : cases) {
    LuaScriptHost host;
    EXPECT_FALSE(host.exited());
    // Here os.exit only records a code and returns. With "os.exit(3)" the later os.exit(9) still
    // runs, yet the code stays 3.
    host.run(std::string(code) + "; os.exit(9); after = true", "exit");
    EXPECT_TRUE(host.exited()) << code;
    EXPECT_EQ(host.exitCode(), expected) << code;
    expectLua(host, "assert(after)");  // the script runs to its end; the loop stops after it
  }
  LuaScriptHost host;
  LogCapture log;
  host.run("print('a', 1, nil, true)", "print");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"a\t1\tnil\ttrue"});
}

TEST(LuaScriptHost, CountsAndCollectsScriptMemory) {
  LuaScriptHost host;
  double before = host.memoryKB();
  EXPECT_GT(before, 0);
  // The table is global so that it outlives the chunk. A growth of 500 KB over 20,000 inner tables
  // asks for only about 26 bytes each, which leaves room for differences between Lua builds.
  host.run("junk = {} for i = 1, 20000 do junk[i] = {i} end", "alloc");
  double grown = host.memoryKB();
  EXPECT_GT(grown, before + 500);
  // Dropping the reference frees nothing for certain; the full collection that follows makes the
  // fall in memory predictable.
  host.run("junk = nil", "free");
  host.collectGarbage();
  EXPECT_LT(host.memoryKB(), grown - 500);
}

}  // namespace
}  // namespace preflight
