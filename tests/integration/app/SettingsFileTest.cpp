/*
 * Runs JSON settings through the reader and checks what is accepted and how refusals are worded.
 * readSettingsFile takes a path, parseSettingsFile a text plus the file name to put in its
 * messages, and both answer with ok, error and overrides. An accepted file's overrides go on to
 * loadPackageDefine, and the settings derived from them show that they took effect.
 */
#include <gtest/gtest.h>

#include "SettingsFile.h"
#include "platform/Log.h"
#include "platform/sim/SimClock.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using preflight::testing::TempDir;

TEST(SettingsFile, ReadsEveryAllowedKindAndFeedsTheBuildSettings) {
  TempDir t;
  t.put("build.json", R"({
    "BundleID": "com.example.build9",
    "LOGLEVEL": 2,
    "USEDSDK": false,
    "HOSTS": ["http://a.example/serverlist", "http://b.example/serverlist"],
    "SDKCONFIG": {"channel": "test"},
    "SPLASHIMAGES": []
  })");
  SettingsFileResult r = readSettingsFile(t / "build.json");
  ASSERT_TRUE(r.ok) << r.error;
  // Top-level keys count, so the "channel" inside SDKCONFIG adds nothing to the six.
  EXPECT_EQ(r.overrides.size(), 6u);
  EXPECT_EQ(r.overrides["LOGLEVEL"], Value(2));
  EXPECT_EQ(r.overrides["SDKCONFIG"], Value(TextMap{{"channel", "test"}}));

  Settings s;
  sim::SimClock clock(100);
  loadPackageDefine(s, clock, r.overrides);
  log::setSink(nullptr);
  EXPECT_EQ(s.get("USEDSDK"), Value(false));
  // HOST is derived: the first of the two HOSTS entries.
  EXPECT_EQ(s.text("HOST"), "http://a.example/serverlist");
  // The name comes from BundleID and _t from the simulated clock, which stands at 100, so the URL
  // is the same on each run.
  EXPECT_EQ(s.text("AREA_LIST_URL"), "/arealist_com.example.build9_0.0.1.xml?_t=100");
  // An empty list stays a set value here, while an empty HOSTS is refused in the next test.
  EXPECT_EQ(s.get("SPLASHIMAGES"), Value(TextList{}));
}

TEST(SettingsFile, RefusesBadFilesNamingFileAndKey) {
  struct Case {
    const char* text;
    std::vector<std::string> inMessage;
  } cases[] = {
      {R"({"A": "x", "B": 1,})", {"not valid JSON", "after setting \"B\""}},
      {R"({"A": "x")", {"not valid JSON", "after setting \"A\""}},
      {"", {"not valid JSON"}},
      {R"(["A"])", {"one JSON object"}},
      {R"({"A": "x", "B": null})", {"\"B\"", "must be"}},
      {R"({"L": ["x", 2]})", {"\"L\"", "list of texts"}},
      {R"({"L": [["x"]]})", {"\"L\""}},
      {R"({"M": {"k": {"deep": "x"}}})", {"\"M\"", "object of texts"}},
      {R"({"M": {"k": true}})", {"\"M\""}},
      {R"({"DOWNLOAD_PATH": "/elsewhere/"})", {"\"DOWNLOAD_PATH\"", "cannot be set"}},
      // Settings the launcher reads, given a value of the wrong kind.
      {R"({"HOSTS": 5})", {"\"HOSTS\"", "a list of at least one text"}},
      {R"({"HOSTS": {"a": "http://x"}})", {"\"HOSTS\"", "a list"}},
      {R"({"HOSTS": []})", {"\"HOSTS\"", "at least one"}},
      {R"({"AppVersion": true})", {"\"AppVersion\"", "must be a text"}},
      {R"({"LOCALETYPE": ["en_US"]})", {"\"LOCALETYPE\"", "must be a text"}},
      {R"({"SDKCONFIG": ["x"]})", {"\"SDKCONFIG\"", "an object of texts"}},
  };
  // A refusal is all or nothing: in the case where "B" is null, the valid "A" before it must not
  // come back either.
  for (const Case& c : cases) {
    SettingsFileResult r = parseSettingsFile(c.text, "conf/build.json");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_TRUE(r.overrides.empty()) << c.text;
    EXPECT_NE(r.error.find("conf/build.json"), std::string::npos) << r.error;
    for (const std::string& part : c.inMessage) EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
  }

  // A file that cannot be read is reported through the result like a bad one, with its path in the
  // error.
  SettingsFileResult missing = readSettingsFile("/nonexistent/build.json");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("/nonexistent/build.json"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace preflight
