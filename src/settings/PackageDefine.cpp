/*
 * Fills the settings in layers: the default table, then the build's overrides, then the values
 * computed from both. The order matters, since the computed values read the store and must see the
 * overrides. The guard is read first and written last, so a load that ends in an exception does
 * not count as done.
 */
#include "settings/PackageDefine.h"

#include <cstdio>

#include "platform/Log.h"

namespace preflight {

// Built at the first call and shared by later ones. An entry with an empty Value(), such as
// AREA_LIST, makes set erase that name.
const std::vector<std::pair<std::string, Value>>& packageDefaults() {
  // Hosts, ids and keys are samples of the right form; a build supplies its own
  // through its settings file.
  static const std::vector<std::pair<std::string, Value>> table = {
      {"IS_DOWNLOAD_PACKAGE", true},
      {"USEDSDK", true},
      {"PAYOPEN", 0},
      {"HOSTS", TextList{"http://lists-a.vantrel-game.example.com/serverlist",
                         "http://lists-b.vantrel-game.example.net/serverlist"}},
      {"HOST", "http://lists-a.vantrel-game.example.com/serverlist"},
      {"gamecode", "vantrel"},
      {"AppVersion", "0.0.1"},
      {"APPResVersion", "0.0.0.0"},
      {"BundleID", "com.example.vantrel"},
      {"AreaId", "1"},
      {"FVALUE", "561421651001"},
      {"MTACHANNEL", "appstore"},
      {"MTAAPPKEY", "K7Q2VX9M4TB1"},
      {"SPLASHIMAGES", TextList{}},
      {"SPLASHVIEW", false},
      {"DEFAULT_FONTNAME", ""},
      {"SDKCONFIG", TextMap{}},
      {"FORCELOGIN", "1"},
      {"LOCALETYPE", "en_US"},
      {"BATTLESOLIDERZOOM", "1"},
      {"PASSPORT", "http://account.vantrel-game.example.com:8090/game_center_server"},
      {"LOGINURL", "/callback/login.verify?pid={platformID}&sid="},
      {"LOGINNOTICEURL", "http://notice.vantrel-game.example.com/serverlist/res/html/index.html"},
      {"REPORTURL", "http://report.vantrel-game.example.com/gamereport/client/"},
      {"REPORTAPPID", "q3Zr8TnW1kLm5Xa0BvC7yHd2EsJ9uFg4PiO6tRwe"},
      {"REPORTAPIKEY", "Hx3eU6uC1gE3qI0zF4rS1jU9vT3vO5cTnNqNvLyY"},
      {"COINRATE", "1"},
      {"UPGRADEURL", "https://apps.example.org/vantrel/download"},
      {"FORCEUPGRADE", "1"},
      {"GOLD_COST_CONFIRM", "0"},
      {"RANDON_PLAYER_NAME", "1"},
      {"AREA_LIST", Value()},
      {"RESOURCE", Value()},
      {"LOGLEVEL", 1},
      {"SDK_LAYER_SWITCH", false},
      {"LOCAL_PUSH_SWITCH", "0"},
      {"GO_MARKET_SWITCH", "0"},
      {"OFFICIAL", "http://www.vantrel-game.example.com/"},
      {"FORUM", "http://forum.vantrel-game.example.com/forum-221-1.html"},
  };
  return table;
}

bool isOverridable(const std::string& name) { return name != kPackageDefineGuard && name != "DOWNLOAD_PATH"; }

// Reads BundleID and AppVersion with text(), so one stored as a number contributes nothing to the
// name. With the defaults and second 1700000000 the result is
// "/arealist_com.example.vantrel_0.0.1.xml?_t=1700000000".
std::string areaListUrl(const Settings& settings, Clock& clock) {
  std::string bundle = settings.text("BundleID");
  std::string version = settings.text("AppVersion");
  std::string seconds = std::to_string(clock.wallSeconds());
  // With a null buffer of size 0, snprintf writes nothing and returns the length without the
  // terminating zero. The string gets one byte more for that zero, and the resize below drops it
  // again.
  int n = std::snprintf(nullptr, 0, kAreaListUrlFormat, bundle.c_str(), version.c_str(), seconds.c_str());
  std::string url(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(url.data(), url.size(), kAreaListUrlFormat, bundle.c_str(), version.c_str(), seconds.c_str());
  url.resize(static_cast<size_t>(n));
  return url;
}

void loadPackageDefine(Settings& settings, Clock& clock, const SettingOverrides& overrides) {
  if (settings.truthy(kPackageDefineGuard)) return;
  for (const auto& [name, value] : packageDefaults()) settings.set(name, value);
  for (const auto& [name, value] : overrides) {
    if (isOverridable(name)) settings.set(name, value);
  }
  // Tests the overrides rather than the store, because the table has already given HOST a value.
  // An override of HOSTS alone therefore moves HOST too; an empty HOSTS, or one that is not a
  // list, erases HOST.
  if (!overrides.count("HOST")) {
    const Value& hosts = settings.get("HOSTS");
    settings.set("HOST", hosts.isList() && !hosts.asList().empty() ? Value(hosts.asList().front()) : Value());
  }
  if (!overrides.count("AREA_LIST_URL")) settings.set("AREA_LIST_URL", areaListUrl(settings, clock));
  log::silence();
  settings.set(kPackageDefineGuard, true);
}

}  // namespace preflight
