#include <gtest/gtest.h>

#include "SettingsFile.h"

namespace preflight {
namespace {

TEST(SettingsFile, MapsJsonValuesToSettings) {
  SettingOverrides s = parseSettingsJson(R"({
    "HOSTS": ["http://127.0.0.1:8080/serverlist", "http://127.0.0.1:8081/serverlist"],
    "LOCALETYPE": "fr_FR", "LOGLEVEL": 2, "USEDSDK": false, "SDKCONFIG": {"channel": "demo"},
    "SPLASHIMAGES": [], "SPLASHVIEW": null, "IS_DOWNLOAD_PACKAGE": "0"})",
                                         "test");
  EXPECT_EQ(s.at("HOSTS"),
            Value(TextList{"http://127.0.0.1:8080/serverlist", "http://127.0.0.1:8081/serverlist"}));
  EXPECT_EQ(s.at("LOCALETYPE"), Value("fr_FR"));
  EXPECT_EQ(s.at("LOGLEVEL"), Value(2));
  EXPECT_EQ(s.at("USEDSDK"), Value(false));
  EXPECT_EQ(s.at("SDKCONFIG"), Value(TextMap{{"channel", "demo"}}));
  EXPECT_EQ(s.at("SPLASHIMAGES"), Value(TextList{}));
  EXPECT_TRUE(s.at("SPLASHVIEW").isAbsent());
  EXPECT_TRUE(s.at("IS_DOWNLOAD_PACKAGE").truthy());  // text "0" is still true
}

TEST(SettingsFile, RefusesWhatASettingCannotHoldNamingIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not JSON"},
      {"{\"HOSTS\": [\"a\",", "not JSON"},
      {"[1, 2]", "one JSON object"},
      {R"({"HOSTS": ["a", 1]})", "HOSTS"},
      {R"({"HOSTS": [["a"]]})", "HOSTS"},
      {R"({"SDKCONFIG": {"k": 1}})", "SDKCONFIG.k"},
      {R"({"DOWNLOAD_PATH": "/tmp/"})", "DOWNLOAD_PATH"},
      {R"({"packageDefine": true})", "packageDefine"},
  };
  for (const auto& [json, named] : cases) {
    try {
      parseSettingsJson(json, "settings.json");
      ADD_FAILURE() << json << " was accepted";
    } catch (const SettingsFileError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("settings.json"), std::string::npos) << msg;
      EXPECT_NE(msg.find(named), std::string::npos) << json << " -> " << msg;
    }
  }
}

}  // namespace
}  // namespace preflight
