/*
 * These tests cover the border between C++ and Lua: values and errors crossing it both ways, Lua
 * functions kept by C++ for later, settings published as globals, and the utility modules as
 * scripts see them. Many checks are written in Lua, because that is where integer differs from
 * float and nil differs from no value at all. Whatever one chunk leaves for the next must be a
 * global, since locals end with their chunk. The utility tests share a fixture that installs the
 * modules and a scratch folder before each test.
 */
#include <gtest/gtest.h>

#include "codec/Md5.h"
#include "integration/script/ScriptFixtures.h"
#include "platform/desktop/LuaScriptHost.h"
#include "platform/posix/PosixDirs.h"
#include "script/ModuleBinding.h"
#include "script/SettingsGlobals.h"
#include "script/StringHelperBindings.h"
#include "script/UtilBindings.h"
#include "settings/XmlUtil.h"
#include "support/TempDir.h"
#include "util/FileUtil.h"

namespace preflight {
namespace {

using testing::expectLua;
using testing::TempDir;

TEST(ModuleBinding, PassesValuesBothWaysAndErrorsAsLuaErrors) {
  LuaScriptHost host;
  ScriptArgs seen;
  bindModule(host.state(), "probe",
             {{"echo",
               [&](const ScriptArgs& a) -> ScriptArgs {
                 // Keeping a copy lets the C++ side be checked by itself. Looking only at the
                 // echoed values could miss a conversion mistake that is undone on the way back.
                 seen = a;
                 return a;
               }},
              {"fail", [](const ScriptArgs&) -> ScriptArgs { throw ScriptError("refused by C++"); }},
              {"none", [](const ScriptArgs&) -> ScriptArgs { return {}; }}});
  // Lua reads \0 as a zero byte, so the string must travel with its length. In the table, keys 1
  // and 2 form the array part, while key 5 lies past a gap and becomes the text field "5". It
  // therefore comes back as tbl["5"], and C++ sees an array of two.
  expectLua(host, R"lua(
    local n, t, i, f, s, tbl = probe.echo(nil, true, 3, 2.5, "s\0x", {1, 2, x = {y = "z"}, [5] = "gap"})
    assert(n == nil and t == true and math.type(i) == "integer" and i == 3 and f == 2.5 and s == "s\0x")
    assert(tbl[1] == 1 and tbl[2] == 2 and tbl.x.y == "z" and tbl["5"] == "gap")
    assert(select("#", probe.none()) == 0)
    local ok, err = pcall(probe.fail)
    assert(not ok and err == "refused by C++", err)
    assert(require("probe") == probe)
  )lua");
  // The leading nil still takes up a position, so six arguments arrive and the later ones keep
  // their indexes.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_TRUE(seen[0].isNil());
  EXPECT_TRUE(seen[2].isInteger());
  EXPECT_EQ(seen[5].asTable().array.size(), 2u);
  EXPECT_EQ(seen[5].asTable().fields.at("x").asTable().fields.at("y").asText(), "z");

  // Binding more functions keeps what the module table already holds.
  setModuleField(host.state(), "probe", "platform", "windows");
  bindModule(host.state(), "probe", {{"more", [](const ScriptArgs&) -> ScriptArgs { return {1}; }}});
  expectLua(host, "assert(probe.echo and probe.more() == 1 and probe.platform == 'windows')");

  // An uncaught one reaches C++ as a ScriptError.
  host.preloadSource("Caller", "return {go = function() probe.fail() end}");
  host.require("Caller");
  EXPECT_THROW(host.call("Caller", "go"), ScriptError);
  // A table that contains itself has no finite copy. The conversion stops at a depth limit and
  // raises an ordinary Lua error, which pcall can catch.
  expectLua(
      host,
      "local t = {} t.t = t local ok, e = pcall(probe.echo, t) assert(not ok and e:find('too deeply'))");
}

TEST(ModuleBinding, KeepsLuaFunctionsForLaterCalls) {
  // Declared outside the block so that it outlives the host, which is destroyed where the block
  // ends.
  std::optional<ScriptFunction> kept;
  {
    LuaScriptHost host;
    bindModule(host.state(), "events", {{"on", [&](const ScriptArgs& a) -> ScriptArgs {
                                           kept = a.at(0).asFunction();
                                           return {};
                                         }}});
    host.run("events.on(function(a, b) if a == 'bad' then error('handler failed') end return a .. b, 2 end)",
             "register");
    ScriptArgs out = (*kept)({"x", "y"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].asText(), "xy");
    EXPECT_EQ(out[1].asNumber(), 2);
    EXPECT_THROW((*kept)({"bad", ""}), ScriptError);
    // Once the registering chunk has ended, no Lua variable refers to the handler. Only the
    // reference held by kept can bring it through a full collection, and the failed call just
    // before must not have spoiled it.
    host.collectGarbage();
    EXPECT_EQ((*kept)({"still ", "here"})[0].asText(), "still here");
  }
  EXPECT_THROW((*kept)({}), ScriptError);  // its host is gone
}

TEST(SettingsGlobals, PublishesEverySettingExceptOperations) {
  Settings s;
  s.set("TEXT", "hello");
  s.set("WHOLE", 2);
  s.set("FRACTION", 1.5);
  s.set("FLAG", false);
  s.set("HOSTS", TextList{"http://a", "http://b"});
  s.set("SDKCONFIG", TextMap{{"appid", "42"}});
  s.set("CALLBACK", Value::operation([] {}));
  // Of two attributes with one name the later wins.
  s.set("RESOURCE", std::make_shared<const XmlNode>(XmlUtil::collect(
                        "<resources resversion='6' resversion='7'>text<mirror/></resources>")));

  LuaScriptHost host;
  // Setting the name beforehand tells a skipped operation, which leaves the value alone, from one
  // published as nil, which would erase it.
  host.run("CALLBACK = 'untouched'", "before");
  publishSettings(host.state(), s);
  // A document becomes a wrapper without a label whose first item is the root element. Each
  // element has its name in label, its attributes in xarg, and its text and child elements at 1, 2
  // and so on in document order. An element without attributes still gets an empty xarg, and the
  // self-closed mirror is marked with empty = 1.
  expectLua(host, R"lua(
    assert(TEXT == "hello" and math.type(WHOLE) == "integer" and WHOLE == 2 and FRACTION == 1.5)
    assert(FLAG == false and HOSTS[2] == "http://b" and #HOSTS == 2 and SDKCONFIG.appid == "42")
    assert(CALLBACK == "untouched")
    assert(RESOURCE.label == nil and #RESOURCE == 1)
    local r = RESOURCE[1]
    assert(r.label == "resources" and r.xarg.resversion == "7" and r.empty == nil)
    assert(r[1] == "text" and r[2].label == "mirror" and r[2].empty == 1 and next(r[2].xarg) == nil)
  )lua");
}

TEST(SettingsGlobals, PublishesADocumentOfAnyDepth) {
  // An area list nested 200,000 deep, as the reader gives it: the game walks
  // every level, and the text at the bottom is there.
  constexpr int kDepth = 200000;
  // Code that called itself once per level would risk running out of stack at this depth, both
  // while reading and while publishing.
  std::string xml;
  // Each level carries its own number, counted from 0 at the outermost, so the walk in Lua notices
  // a level that is lost or out of order.
  for (int i = 0; i < kDepth; ++i) xml += "<n d=\"" + std::to_string(i) + "\">";
  xml += "bottom";
  for (int i = 0; i < kDepth; ++i) xml += "</n>";
  Settings s;
  s.set("AREA_LIST", std::make_shared<const XmlNode>(XmlUtil::collect(xml)));
  LuaScriptHost host;
  publishSettings(host.state(), s);
  expectLua(host, R"lua(
    local node, depth = AREA_LIST, 0
    while type(node[1]) == "table" do
      node = node[1]
      assert(node.label == "n" and node.xarg.d == tostring(depth))
      depth = depth + 1
    end
    assert(depth == 200000 and node[1] == "bottom", depth)
  )lua");
}

class UtilBindingsTest : public ::testing::Test {
 protected:
  // The folder goes into a single-quoted Lua literal, so its path must hold no quote or backslash.
  // Scripts append file names directly, which relies on the path ending in a separator.
  void SetUp() override {
    preloadStringUtil(host_);
    preloadFileUtil(host_, dirs_);
    installStringHelpers(host_.state());
    host_.run("dir = '" + dir_.path() + "'", "paths");
  }
  TempDir dir_;
  PosixDirs dirs_;
  // The platform is fixed so that results do not depend on the machine running the test. Being
  // declared last, the host is destroyed first, while the dirs_ given to its file module still
  // exists.
  LuaScriptHost host_{{.platform = TargetPlatform::Windows}};
};

TEST_F(UtilBindingsTest, StringUtilKeepsItsResultShapesInLua) {
  // The duration 3725 is 1 hour, 2 minutes and 5 seconds. This trim removes inner spaces too, and
  // getCharFromString counts bytes, so a two-byte character gives two items. In the JSON, 12.0
  // must stay a float, and the 19-digit number must arrive as an integer because a double would
  // lose its last digits.
  expectLua(host_, R"lua(
    local S = require("StringUtil")
    assert(S.formatDuration(3725) == "01:02:05" and S.formatDuration("60") == "00:01:00")
    local ok, err = pcall(S.formatDuration, {})
    assert(not ok and err == "bad argument #1 to 'formatDuration' (number expected, got table)", err)
    assert(S.fixImageName("anim.swf") == "anim.png")
    local lead, at = S.getInterceptString("key=value", "=", true)
    assert(lead == "key=" and math.type(at) == "integer" and at == 4)
    assert(select("#", S.getInterceptString("key=value", "#")) == 1)
    assert(S.trim(nil) == "" and S.trim(" a b ") == "ab")
    local parts = S.split("a::b", "::")
    assert(#parts == 2 and parts[1] == "a" and parts[2] == ":b")
    assert(#S.separateStirng("a,b,c", ",") == 3)
    assert(S.removeHtmlTag("a<b>c</b>d") == "acd" and #S.getCharFromString("\xC3\xA9") == 2)
    local r = S.jsonToTable('{"a":1,"b":null,"n":{"s":"x","l":[1,2]},"f":0.5,"w":12.0,"big":1234567890123456789}')
    assert(r.a == 1 and math.type(r.a) == "integer" and r.b == nil and r.n.s == "x" and r.n.l[2] == 2 and r.f == 0.5)
    assert(math.type(r.w) == "float" and r.w == 12.0 and tostring(r.w) == "12.0", tostring(r.w))
    assert(math.type(r.big) == "integer" and tostring(r.big) == "1234567890123456789", tostring(r.big))
    ok, err = pcall(S.jsonToTable, "oops")
    assert(not ok and err == "no jsonoops", err)
    ok, err = pcall(S.split, "abc", "x*")
    assert(not ok and err:find("matches the empty text"), err)
  )lua");
}

TEST_F(UtilBindingsTest, FileUtilWorksOnRealFilesFromLua) {
  dir_.put("data.txt", "abc");
  // The expected code is the MD5 of the content's hex text, not of the raw bytes, because that is
  // what checkFile compares with.
  std::string code = md5Hex(FileUtil::hexText("abc"));
  host_.run("code = '" + code + "'", "code");
  // Without a code, checkFile only asks whether the file exists. When the parent folder is
  // missing, checkDirOK returns no value at all, which select("#") can tell from nil or false.
  expectLua(host_, R"lua(
    local F = require("FileUtil")
    assert(F.readFile(dir .. "data.txt") == "abc" and F.readFile(dir .. "missing") == nil)
    F.writeFile(dir .. "out.txt", "written")
    assert(F.readFile(dir .. "out.txt") == "written")
    assert(F.checkFile(dir .. "data.txt", code) == true and F.checkFile(dir .. "data.txt", "x") == false)
    assert(F.checkFile(dir .. "data.txt") == true and F.checkFile(dir .. "missing") == false)
    F.removeFile(dir .. "out.txt")
    assert(F.readFile(dir .. "out.txt") == "")  -- the host says Windows: emptied, not deleted
    assert(F.checkDirOK(dir) == true and F.checkDirOK(dir .. "made") == true)
    assert(select("#", F.checkDirOK(dir .. "no/parent")) == 0)
  )lua");
  EXPECT_EQ(dir_.read("out.txt"), "");
}

TEST_F(UtilBindingsTest, StringHelpersJoinTheStringLibrary) {
  // The separator is plain text here, so "." splits at dots, and empty parts are kept. Numbers and
  // nil are turned into text first, but trim raises an error on nil. Both trims give a second
  // result of 1, which a caller passes on too if the call is its last argument.
  expectLua(host_, R"lua(
    local p = string.split("a,b,,c", ",")
    assert(#p == 4 and p[3] == "" and p[4] == "c")
    assert(string.split("abc", "") == false)
    p = string.split(12.5, ".")
    assert(p[1] == "12" and p[2] == "5")
    assert(#("1.2.3"):split(".") == 3)
    p = string.split(nil, ",")
    assert(p[1] == "nil")
    local t, n = string.trim(" \tx y \r\n")
    assert(t == "x y" and n == 1)
    t, n = string.ltrim(" \tx y \r\n")
    assert(t == "x y \r\n" and n == 1)
    assert(not pcall(string.trim, nil))
  )lua");
}

}  // namespace
}  // namespace preflight
