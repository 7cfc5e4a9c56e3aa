/*
 * Checks how applyConfigElement copies the children of a parsed element into Settings. A test
 * fills the settings, parses a small document with XmlUtil::collect, takes its first element and
 * applies it on top, so the expectations show what is overwritten as well as what survives.
 */
#include <gtest/gtest.h>

#include "settings/ConfigElement.h"
#include "settings/XmlUtil.h"

namespace preflight {
namespace {

// The first element of a document.
XmlNode element(const std::string& xml) { return XmlUtil::collect(xml).items()[0]; }

TEST(ConfigElement, SetsUpperCasedNamesToTheFirstItem) {
  Settings s;
  s.set("IS_DOWNLOAD_PACKAGE", true);
  s.set("AppVersion", "0.0.1");
  s.set("LOGLEVEL", 1);
  applyConfigElement(s, element("<config>text first<is_download_package>0</is_download_package>"
                                "<LogLevel>2<b/>ignored</LogLevel><appversion>9.9.9</appversion><emptytag/>"
                                "<nested><inner a='1'/></nested></config>"));

  EXPECT_EQ(s.get("IS_DOWNLOAD_PACKAGE"), Value("0"));
  // The text "0" counts as true, so replacing the boolean true with it does not switch the flag
  // off.
  EXPECT_TRUE(s.truthy("IS_DOWNLOAD_PACKAGE"));
  EXPECT_EQ(s.get("LOGLEVEL"), Value("2"));
  EXPECT_EQ(s.get("LOGLEVEL").toNumber(), 2.0);
  EXPECT_EQ(s.get("APPVERSION"), Value("9.9.9"));
  // Names are case-sensitive: the element lands in APPVERSION, and the mixed-case AppVersion keeps
  // 0.0.1.
  EXPECT_EQ(s.text("AppVersion"), "0.0.1");
  EXPECT_EQ(s.get("EMPTYTAG"), Value(""));
  ASSERT_TRUE(s.get("NESTED").isNode());
  EXPECT_EQ(s.get("NESTED").asNode()->label(), "inner");
  EXPECT_EQ(s.get("NESTED").asNode()->attr("a"), "1");
  EXPECT_TRUE(s.get("CONFIG").isAbsent());
}

TEST(ConfigElement, ConvertsOnlyUsedSdk) {
  struct Case {
    const char* usedsdk;
    Value result;
  } cases[] = {
      {"<usedsdk>1</usedsdk>", true},
      {"<usedsdk>true</usedsdk>", false},
      {"<usedsdk> 1</usedsdk>", false},
      {"<usedsdk/>", false},
  };
  // USEDSDK becomes a boolean that is true for the exact text 1; a leading blank already makes it
  // false. Its sibling flag stays the text "1".
  for (const Case& c : cases) {
    Settings s;
    s.set("USEDSDK", true);
    applyConfigElement(s, element(std::string("<config>") + c.usedsdk + "<flag>1</flag></config>"));
    EXPECT_EQ(s.get("USEDSDK"), c.result);
    EXPECT_EQ(s.get("FLAG"), Value("1"));
  }
  Settings untouched;
  untouched.set("USEDSDK", true);
  applyConfigElement(untouched, element("<config/>"));
  EXPECT_EQ(untouched.get("USEDSDK"), Value(true));
}

}  // namespace
}  // namespace preflight
