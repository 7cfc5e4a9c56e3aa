/*
 * Checks that a release file's JSON is parsed into publish options, and that the area list
 * document built from them reads back with the same values. The first three tests send a parsed
 * file through areaListDocument and XmlUtil::collect, then look at the resulting tree with the
 * small helpers below. Two of them also change the options between parsing and building, as a
 * caller may. The last test stays with the parser and checks what it says when it refuses a file.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "AreaListDocument.h"
#include "ReleaseConfig.h"
#include "settings/XmlUtil.h"

namespace preflight {
namespace {

// Looks at direct items only and skips text nodes; with several elements of one label the first
// wins. The result is a copy, empty when there is no match, so callers assert it before
// dereferencing.
std::optional<XmlNode> child(const XmlNode& node, const std::string& label) {
  for (const XmlNode& item : node.items()) {
    if (!item.isText() && item.label() == label) return item;
  }
  return std::nullopt;
}

// An element without items gives "", the same as an empty text. A first item that is an element
// gives a marker, so a comparison fails with a readable value.
std::string firstText(const XmlNode& node) {
  std::vector<XmlNode> items = node.items();
  if (items.empty()) return "";
  return items.front().isText() ? std::string(items.front().text()) : "<not a text>";
}

// A map makes the comparison independent of attribute order.
std::map<std::string, std::string> attrsOf(const XmlNode& node) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : node.attrs()) out[std::string(name)] = std::string(value);
  return out;
}

// The values are picked to strain the round trip: "&" and ">" need care in XML, numbers stand
// beside texts, one area is an empty object and one sdkconfig value is empty.
constexpr const char* kRelease = R"({
  "bundleId": "org.sample.game",
  "appVersion": "1.2.0",
  "resVersion": "1.1.0",
  "locale": "fr_FR",
  "mirrors": ["https://cdn-a.example.com/game", "http://cdn-b.example.com:8080"],
  "from": "files",
  "upgrade": { "appVersion": "1.3.0", "forced": true, "url": "https://store.example.com/app?id=7&x=1" },
  "areas": [ { "id": "1", "name": "Harbour", "port": 9101 }, {} ],
  "config": { "loglevel": 2, "NOTICE": "Maintenance at 10:00 > soon" },
  "sdkconfig": { "channel": "store", "empty": "" },
  "exclude": ["*.psd"],
  "include": [".well-known/**"]
})";

// What the launcher's reader makes of the document publish writes: every value
// arrives as it was given.
TEST(ReleaseConfig, AReleaseFileBecomesTheAreaListTheLauncherReads) {
  // The second argument is the file's path: the relative "files" is resolved against its folder,
  // giving /studio/files.
  PublishOptions o = parseReleaseConfig(kRelease, "/studio/release.json");
  EXPECT_EQ(o.from, std::filesystem::path("/studio/files"));
  EXPECT_EQ(o.exclude, std::vector<std::string>{"*.psd"});
  EXPECT_EQ(o.include, std::vector<std::string>{".well-known/**"});

  auto doc = XmlUtil::collect(areaListDocument(o));
  auto resources = child(doc, "resources");
  ASSERT_TRUE(resources);
  EXPECT_EQ(resources->attr("resversion"), "1.1.0");
  EXPECT_EQ(resources->attr("appversion"), "1.3.0");  // the announced version
  // Both mirrors share one text, joined by a comma without a space, in the order given.
  EXPECT_EQ(firstText(*resources), "https://cdn-a.example.com/game,http://cdn-b.example.com:8080");

  auto areas = child(doc, "areas");
  ASSERT_TRUE(areas);
  auto area = child(*areas, "area");
  ASSERT_TRUE(area);
  // Comparing the whole map also catches an extra attribute. The port, a JSON number, arrives as
  // the text "9101".
  EXPECT_EQ(attrsOf(*area),
            (std::map<std::string, std::string>{{"id", "1"}, {"name", "Harbour"}, {"port", "9101"}}));

  auto config = child(doc, "config");
  ASSERT_TRUE(config);
  // Only the first two come from "config"; the other two are derived from "upgrade", where forced
  // true becomes "1".
  const std::pair<const char*, const char*> settings[] = {
      {"loglevel", "2"},
      {"NOTICE", "Maintenance at 10:00 > soon"},
      {"FORCEUPGRADE", "1"},
      {"UPGRADEURL", "https://store.example.com/app?id=7&x=1"}};
  for (const auto& [name, value] : settings) {
    auto c = child(*config, name);
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(firstText(*c), value) << name;
  }
  auto sdk = child(doc, "sdkconfig");
  ASSERT_TRUE(sdk);
  EXPECT_EQ(firstText(*child(*sdk, "channel")), "store");
  EXPECT_EQ(firstText(*child(*sdk, "empty")), "");
}

TEST(ReleaseConfig, AnOptionalUpgradeAndNoUpgrade) {
  PublishOptions o = parseReleaseConfig(
      R"({"appVersion": "1.2.0", "resVersion": "1", "mirrors": ["http://m"], "upgrade": {"appVersion": "1.3.0"}})",
      "r.json");
  auto doc = XmlUtil::collect(areaListDocument(o));
  // With "forced" left out, the upgrade is still announced, as "0".
  EXPECT_EQ(firstText(*child(*child(doc, "config"), "FORCEUPGRADE")), "0");

  o.announce = o.appVersion;  // announcing the app's own version is no upgrade
  doc = XmlUtil::collect(areaListDocument(o));
  // This release file has no "config" of its own, so without an upgrade the whole element is
  // absent.
  EXPECT_FALSE(child(doc, "config"));
  EXPECT_EQ(child(doc, "resources")->attr("appversion"), "1.2.0");
}

TEST(ReleaseConfig, VerifyFilesSwitchesVerifiedFilesOnInTheConfig) {
  PublishOptions o = parseReleaseConfig(
      R"({"appVersion": "1.2.0", "resVersion": "1", "mirrors": ["http://m"], "config": {"verifyfiles": "0"}})",
      "r.json");
  o.verifyFiles = true;
  auto doc = XmlUtil::collect(areaListDocument(o));
  auto config = child(doc, "config");
  ASSERT_TRUE(config);
  // The switch replaces the release file's entry, whatever its case.
  int elements = 0;
  // Each non-text item adds 1, so a leftover lower-case entry would make the count 2.
  for (const XmlNode& item : config->items()) elements += !item.isText();
  EXPECT_EQ(elements, 1);
  auto entry = child(*config, "VERIFYFILES");
  ASSERT_TRUE(entry);
  EXPECT_EQ(firstText(*entry), "1");
}

TEST(ReleaseConfig, RefusesUnknownKeysAndWrongTypesByName) {
  // Each pair is a release file with one mistake and a fragment its message must contain. Nested
  // keys are named by path, such as "mirrors[1]" for the second mirror.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"appversion": "1"})", "\"appversion\" is not a key of a release file"},
      {R"({"appVersion": 1})", "\"appVersion\" must be a text"},
      {R"({"mirrors": "http://m"})", "\"mirrors\" must be a list of texts"},
      {R"({"mirrors": []})", "\"mirrors\" is empty"},
      {R"({"mirrors": ["http://a", 2]})", "\"mirrors[1]\" must be a text"},
      {R"({"mirrors": ["ftp://a"]})", "\"mirrors[0]\" \"ftp://a\" is not an absolute http"},
      {R"({"resVersion": "../x"})", "\"resVersion\" \"../x\""},
      {R"({"config": ["a"]})", "\"config\" must be an object"},
      {R"({"config": {"A": true}})", "\"config.A\" must be a text or a number"},
      {R"({"config": {"A": "<b>"}})", "\"config.A\""},
      {R"({"sdkconfig": {"a b": "1"}})", "\"sdkconfig.a b\""},
      {R"({"areas": {"id": "1"}})", "\"areas\" must be a list"},
      {R"({"areas": [{"id": ["1"]}]})", "\"areas[0].id\" must be a text or a number"},
      {R"({"upgrade": {"forced": "yes", "appVersion": "2"}})", "\"upgrade.forced\" must be true or false"},
      {R"({"upgrade": {"forced": true}})", "\"upgrade.appVersion\" is missing"},
      {R"({"upgrade": {"appVersion": "2", "when": "now"}})", "\"upgrade.when\" is not a key"},
      {R"({"exclude": "*.psd"})", "\"exclude\" must be a list of texts"},
      {R"([1])", "one JSON object"},
      {R"({"appVersion": )", "not valid JSON"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parseReleaseConfig(text, "rel.json");
      // Reached only when nothing was thrown; an exception of another type leaves the loop and
      // fails the test.
      ADD_FAILURE() << text << ": accepted";
    } catch (const ReleaseConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << text << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("rel.json"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace preflight
