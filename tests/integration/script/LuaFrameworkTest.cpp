/*
 * Checks the Lua framework that the script host loads, by running small scripts that assert on its
 * globals. Each test makes its own host and calls loadFramework before it uses any framework
 * function, since those globals exist only afterwards. Settings that the framework reads while
 * loading must be set as globals before that call. A failed assert in a script is a script error,
 * which expectLua or run brings back to the test.
 */
#include <gtest/gtest.h>

#include "integration/script/ScriptFixtures.h"
#include "platform/desktop/LuaFramework.h"
#include "platform/desktop/LuaScriptHost.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using testing::expectLua;
using testing::LogCapture;
using testing::TempDir;

TEST(LuaFramework, LoadsItsFourInitModulesInOrder) {
  LuaScriptHost host;
  // Set before the load because the configuration is taken from these globals. DEBUG and the width
  // must come through, while the frame-rate flag is left unset to show its default of false.
  host.run("DEBUG = 2 CONFIG_SCREEN_WIDTH = 960", "settings");
  // Each init module notes, when it runs, which of the others are loaded already.
  host.run(R"(
    order = {}
    for _, name in ipairs({"framework.init", "framework.shortcodes", "framework.components", "engine.init"}) do
      local load = package.preload[name]
      package.preload[name] = function(...) order[#order + 1] = name return load(...) end
    end
  )",
           "spy");
  // The wrappers must be in place by now. Each adds its name before it calls the real loader, so a
  // module that required another would be listed ahead of it. Modules already loaded come from
  // package.loaded and add no second entry.
  host.loadFramework();
  expectLua(host, R"(
    assert(table.concat(order, ",") == "framework.init,framework.shortcodes,framework.components,engine.init")
    local framework = require("framework.init")
    assert(framework.config.debug == 2 and framework.config.screenWidth == 960)
    assert(framework.config.debugFps == false)
  )");
}

// Dog's constructor calls Animal's through super and passes self, which is how name gets set on
// the new object. The class name is kept in __cname, and iskindof must find a base by that name
// too. A superclass that is a number has to raise an error.
TEST(LuaFramework, ClassesInheritAndConstruct) {
  LuaScriptHost host;
  host.loadFramework();
  expectLua(host, R"(
    local Animal = class("Animal")
    function Animal:ctor(name) self.name = name end
    function Animal:speak() return self.name .. " makes a sound" end
    local Dog = class("Dog", Animal)
    function Dog:ctor(name) Dog.super.ctor(self, name) self.tricks = 0 end
    function Dog:speak() return self.name .. " barks" end

    local a, d = Animal.new("cat"), Dog.new("rex")
    assert(a:speak() == "cat makes a sound")
    assert(d:speak() == "rex barks" and d.tricks == 0)
    assert(d.class == Dog and Dog.super == Animal and Dog.__cname == "Dog")
    assert(iskindof(d, "Animal") and iskindof(d, "Dog") and not iskindof(a, "Dog"))
    assert(not pcall(class, "Bad", 5))
  )");
}

TEST(LuaFramework, GivesDigestsFileWritesPlatformAndLogging) {
  TempDir dir;
  LuaScriptHost host({.platform = TargetPlatform::Windows});
  host.loadFramework();
  // Handed over as globals in a separate run, because the script below is a fixed raw string.
  host.run("target = '" + (dir / "out.bin") + "' missingDir = '" + (dir / "no/such/file") + "'", "paths");
  // Capturing starts after the load, so the exact comparison below sees just the two lines the
  // script prints.
  LogCapture log;
  expectLua(host, R"(
    assert(crypto.md5("abc") == "900150983cd24fb0d6963f7d28e17f72")
    assert(crypto.md5("") == "d41d8cd98f00b204e9800998ecf8427e")
    assert(io.writefile(target, "a\0b") == true)
    assert(io.readfile(target) == "a\0b")
    assert(io.writefile(missingDir, "x") == false)
    assert(device.platform == "windows" and engine.platform == "windows")
    printf("%s=%d", "n", 5)
    printLog("net", "%s down", "host")
  )");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"n=5", "[net] host down"}));

  const std::pair<TargetPlatform, const char*> names[] = {
      {TargetPlatform::Mac, "mac"},    {TargetPlatform::Linux, "linux"}, {TargetPlatform::Android, "android"},
      {TargetPlatform::IPhone, "ios"}, {TargetPlatform::IPad, "ios"},
  };
  // The platform is given when a host is made, so each name needs a new host. Both Apple mobile
  // targets share "ios", and Windows is covered above.
  for (const auto& [platform, name] : names) {
    LuaScriptHost other({.platform = platform});
    other.loadFramework();
    other.run("assert(device.platform == '" + std::string(name) + "')", "platform");
  }
}

// Halves round away from zero, so -2.5 gives -3, and text that is no number counts as 0. The clone
// of a table that contains itself must point to the copy, not the original. The table {x = 1, y =
// 2, 3} has three entries for table.nums although its # is 1. Binding copies the exported
// increment onto the target, so it counts from 10 to 11; a second bind of the same component or an
// unregistered name is an error.
TEST(LuaFramework, ShortFormsAndComponents) {
  LuaScriptHost host;
  host.loadFramework();
  expectLua(host, R"(
    assert(checkint(2.5) == 3 and checkint(-2.5) == -3 and checknumber("x") == 0 and checknumber("ff", 16) == 255)
    local t = {a = {1, 2}}
    t.self = t
    local c = clone(t)
    assert(c ~= t and c.a ~= t.a and c.a[2] == 2 and c.self == c)
    assert(table.nums({x = 1, y = 2, 3}) == 3)
    local obj = {n = 1}
    assert(handler(obj, function(self, k) return self.n + k end)(2) == 3)

    local Counter = class("Counter", Component)
    function Counter:ctor(name, start) Counter.super.ctor(self, name) self.count = start end
    function Counter:increment() self.count = self.count + 1 return self.count end
    function Counter:onBind(target) self:exportMethods({"increment"}) end
    components.register("counter", Counter)
    local target = {}
    local counter = components.bind(target, "counter", 10)
    assert(target:increment() == 11 and counter:getTarget() == target)
    assert(components.get(target, "counter") == counter)
    assert(not pcall(components.bind, target, "counter"))
    assert(components.unbind(target, "counter") and components.get(target, "counter") == nil)
    assert(not pcall(components.bind, target, "nothing"))
  )");
}

}  // namespace
}  // namespace preflight
