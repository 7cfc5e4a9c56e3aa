/*
 * Checks that loadPackageDefine fills Settings with the package defaults, works out further values
 * from them and then silences the log. The fixture routes log lines into a vector and fixes the
 * clock, so both the silencing and the time stamp in the area list address can be tested. The
 * first load sets a guard setting; a later load must leave everything as it is, while overrides
 * take part in the first load alone.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/Log.h"
#include "platform/sim/SimClock.h"
#include "settings/PackageDefine.h"

namespace preflight {
namespace {

class PackageDefineTest : public ::testing::Test {
 protected:
  PackageDefineTest() {
    log::setSink([this](const std::string& line) { logged.push_back(line); });
  }
  // The sink captures this fixture, so it has to go before the logged vector is destroyed.
  ~PackageDefineTest() override { log::setSink(nullptr); }

  // Judges the log by its effect: it prints a line and sees whether the sink got it. A probe that
  // gets through stays in logged.
  bool logStillWrites() {
    size_t before = logged.size();
    log::print("probe");
    return logged.size() > before;
  }

  Settings s;
  sim::SimClock clock{1'700'000'000};
  std::vector<std::string> logged;
};

bool matches(const Value& v, const char* pattern) {
  return v.isText() && std::regex_match(v.asText(), std::regex(pattern));
}

TEST_F(PackageDefineTest, SetsEveryDefaultAndTheDerivedValuesThenSilencesTheLog) {
  s.set("DOWNLOAD_PATH", "/w/0.0.1cached_res/");
  ASSERT_TRUE(logStillWrites());
  loadPackageDefine(s, clock);

  for (const auto& [name, value] : packageDefaults()) {
    if (name == "HOST") continue;  // derived from HOSTS
    EXPECT_EQ(s.get(name), value) << name;
  }
  // Built from BundleID, AppVersion and the clock's seconds: com.example.vantrel, 0.0.1 and
  // 1700000000.
  EXPECT_EQ(s.text("AREA_LIST_URL"), "/arealist_com.example.vantrel_0.0.1.xml?_t=1700000000");
  EXPECT_TRUE(s.get("AREA_LIST").isAbsent());
  EXPECT_EQ(s.text("DOWNLOAD_PATH"), "/w/0.0.1cached_res/");
  EXPECT_EQ(s.get(kPackageDefineGuard), Value(true));
  EXPECT_FALSE(logStillWrites());
  EXPECT_FALSE(log::enabled());
}

TEST_F(PackageDefineTest, SampleValuesHaveTheFormsABuildSupplies) {
  loadPackageDefine(s, clock);
  const TextList& hosts = s.get("HOSTS").asList();
  ASSERT_EQ(hosts.size(), 2u);
  for (const std::string& h : hosts) {
    EXPECT_TRUE(std::regex_match(h, std::regex(R"(http://[a-z0-9.-]+\.example\.(com|net|org)/serverlist)")))
        << h;
  }
  EXPECT_NE(hosts[0], hosts[1]);
  EXPECT_EQ(s.text("HOST"), hosts[0]);
  EXPECT_TRUE(matches(s.get("BundleID"), R"([a-z]+(\.[a-z0-9]+)+)"));
  EXPECT_TRUE(matches(s.get("MTAAPPKEY"), "[A-Z0-9]{12}"));
  // The two lookaheads demand at least one lower-case and one upper-case letter among the 40
  // characters.
  for (const char* id : {"REPORTAPPID", "REPORTAPIKEY"}) {
    EXPECT_TRUE(matches(s.get(id), "(?=.*[a-z])(?=.*[A-Z])[A-Za-z0-9]{40}")) << id;
  }
  EXPECT_TRUE(matches(s.get("PASSPORT"), R"(http://[a-z0-9.-]+\.example\.com:8090/game_center_server)"));
  EXPECT_TRUE(matches(s.get("LOGINNOTICEURL"), R"(http://[a-z0-9.-]+/serverlist/res/html/index\.html)"));
  EXPECT_TRUE(matches(s.get("REPORTURL"), R"(http://[a-z0-9.-]+/gamereport/client/)"));
  EXPECT_TRUE(matches(s.get("FORUM"), R"(http://[a-z0-9.-]+/forum-221-1\.html)"));
  EXPECT_TRUE(matches(s.get("OFFICIAL"), R"(http://[a-z0-9.-]+/)"));
  EXPECT_TRUE(matches(s.get("UPGRADEURL"), R"(https://[a-z0-9.-]+/.*)"));
}

TEST_F(PackageDefineTest, LoadingAgainKeepsEveryValueAlsoAfterChanges) {
  loadPackageDefine(s, clock);
  s.set("AppVersion", "2.3.0");
  s.set("USEDSDK", false);
  s.set("LOGLEVEL", "2");
  s.erase("LOCALETYPE");
  s.set("AREA_LIST", Value(std::make_shared<const XmlNode>()));
  s.set("APPVERSION", "from the area list");
  // auto makes this a copy, so later writes to the settings cannot alter what they are compared
  // with.
  auto before = s.all();

  // An hour later a rebuilt AREA_LIST_URL would end in 1700003600, so a second derivation would
  // show up in the comparison.
  clock.advanceBy(3600);
  // The first load silenced the log. A fresh sink is needed to notice whether the second load
  // silences it again.
  log::setSink([this](const std::string& line) { logged.push_back(line); });
  loadPackageDefine(s, clock, {{"BundleID", "com.example.other"}});
  EXPECT_EQ(s.all(), before);
  EXPECT_TRUE(logStillWrites());  // a second load touches nothing at all
}

TEST_F(PackageDefineTest, OverridesReplaceDefaultsAndFlowIntoDerivedValues) {
  s.set("DOWNLOAD_PATH", "/w/0.0.1cached_res/");
  // Three kinds of override meet here: replacements for defaults, a new name (GAME_ONLY) that is
  // simply added, and two names, DOWNLOAD_PATH and the guard, whose overrides are ignored.
  loadPackageDefine(s, clock,
                    {{"BundleID", "com.example.build7"},
                     {"HOSTS", TextList{"http://one.example/serverlist"}},
                     {"LOGLEVEL", 3},
                     {"SPLASHIMAGES", TextList{"a.png", "b.png"}},
                     {"GAME_ONLY", TextMap{{"k", "v"}}},
                     {"DOWNLOAD_PATH", "/elsewhere/"},
                     {kPackageDefineGuard, false}});
  // HOST follows the first entry of the overridden HOSTS, just as the address below follows the
  // overridden BundleID.
  EXPECT_EQ(s.text("HOST"), "http://one.example/serverlist");
  EXPECT_EQ(s.text("AREA_LIST_URL"), "/arealist_com.example.build7_0.0.1.xml?_t=1700000000");
  EXPECT_EQ(s.get("LOGLEVEL"), Value(3));
  EXPECT_EQ(s.get("SPLASHIMAGES"), Value(TextList{"a.png", "b.png"}));
  EXPECT_EQ(s.get("GAME_ONLY"), Value(TextMap{{"k", "v"}}));
  EXPECT_EQ(s.text("DOWNLOAD_PATH"), "/w/0.0.1cached_res/");
  EXPECT_EQ(s.get(kPackageDefineGuard), Value(true));
  EXPECT_FALSE(isOverridable("DOWNLOAD_PATH"));
  EXPECT_TRUE(isOverridable("AppVersion"));

  // An override given for a derived name wins over the derivation, so HOST no longer follows HOSTS
  // and the address carries no time stamp.
  Settings t;
  loadPackageDefine(t, clock,
                    {{"HOST", "http://chosen.example/serverlist"}, {"AREA_LIST_URL", "/fixed.xml"}});
  EXPECT_EQ(t.text("HOST"), "http://chosen.example/serverlist");
  EXPECT_EQ(t.text("AREA_LIST_URL"), "/fixed.xml");
}

}  // namespace
}  // namespace preflight
