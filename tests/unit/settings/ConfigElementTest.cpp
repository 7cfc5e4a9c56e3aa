#include <gtest/gtest.h>

#include "settings/ConfigElement.h"

namespace preflight {
namespace {

std::shared_ptr<XmlNode> element(const std::string& label, std::vector<XmlItem> items = {}) {
  auto n = std::make_shared<XmlNode>();
  n->label = label;
  n->items = std::move(items);
  return n;
}

TEST(ConfigElement, SetsUpperCasedNamesToTheFirstItem) {
  Settings s;
  s.set("IS_DOWNLOAD_PACKAGE", true);
  s.set("AppVersion", "0.0.1");
  s.set("LOGLEVEL", 1);
  auto inner = element("inner");
  auto config = element("config", {std::string("\n  "), element("is_download_package", {std::string("0")}),
                                   element("LogLevel", {std::string("2"), std::string("ignored")}),
                                   element("appversion", {std::string("9.9.9")}), element("emptytag"),
                                   element("nested", {inner})});
  applyConfigElement(s, *config);

  EXPECT_EQ(s.get("IS_DOWNLOAD_PACKAGE"), Value("0"));
  EXPECT_TRUE(s.truthy("IS_DOWNLOAD_PACKAGE"));
  EXPECT_EQ(s.get("LOGLEVEL"), Value("2"));
  EXPECT_EQ(s.get("LOGLEVEL").toNumber(), 2.0);
  EXPECT_EQ(s.get("APPVERSION"), Value("9.9.9"));
  EXPECT_EQ(s.text("AppVersion"), "0.0.1");
  EXPECT_EQ(s.get("EMPTYTAG"), Value(""));
  EXPECT_EQ(s.get("NESTED"), Value(NodePtr(inner)));
  EXPECT_TRUE(s.get("CONFIG").isAbsent());
}

TEST(ConfigElement, ConvertsOnlyUsedSdk) {
  struct Case {
    std::vector<XmlItem> items;
    Value result;
  } cases[] = {
      {{std::string("1")}, true},
      {{std::string("true")}, false},
      {{std::string(" 1")}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    Settings s;
    s.set("USEDSDK", true);
    applyConfigElement(
        s, *element("config", {element("usedsdk", c.items), element("flag", {std::string("1")})}));
    EXPECT_EQ(s.get("USEDSDK"), c.result);
    EXPECT_EQ(s.get("FLAG"), Value("1"));
  }
  Settings untouched;
  untouched.set("USEDSDK", true);
  applyConfigElement(untouched, *element("config"));
  EXPECT_EQ(untouched.get("USEDSDK"), Value(true));
}

}  // namespace
}  // namespace preflight
