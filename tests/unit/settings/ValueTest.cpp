/*
 * Pins down when a Value counts as true, how it reads as a number or as text, and how Settings
 * hands values out by name. Code that tests flags relies on the first rule, because texts from a
 * configuration keep their type.
 */
#include <gtest/gtest.h>

#include "settings/Settings.h"

namespace preflight {
namespace {

TEST(Value, OnlyAbsentAndFalseAreFalse) {
  EXPECT_FALSE(Value().truthy());
  EXPECT_FALSE(Value(false).truthy());
  // Zero, the text "0" and empty containers are true here, unlike in C++ conditions.
  for (const Value& v : {Value(true), Value(""), Value("0"), Value(0), Value(TextList{}), Value(TextMap{})}) {
    EXPECT_TRUE(v.truthy());
  }
}

TEST(Value, ReadsTextAsNumberOnlyWhenAllOfItIsOne) {
  EXPECT_EQ(Value("2").toNumber(), 2.0);
  EXPECT_EQ(Value(3).toNumber(), 3.0);
  // Blanks around a number are skipped, but a trailing letter, empty text or a boolean gives no
  // number instead of 0.
  EXPECT_EQ(Value(" 2 ").toNumber(), 2.0);
  EXPECT_FALSE(Value("2x").toNumber());
  EXPECT_FALSE(Value("").toNumber());
  EXPECT_FALSE(Value(true).toNumber());
}

TEST(Value, ConvertsToTextAsTheScriptHostDoes) {
  EXPECT_EQ(Value(12.5).toText(), "12.5");
  EXPECT_EQ(Value(3).toText(), "3");
  EXPECT_EQ(Value().toText(), "nil");
}

// text() gives only a text setting's text; asText() writes any set value out,
// and neither gives "nil" for a name that is not set.
TEST(Settings, ReadsASettingAsTextTheTwoWays) {
  Settings s;
  s.set("T", Value("1.2.0"));
  s.set("N", Value(3));
  s.set("F", Value(2.5));
  s.set("B", Value(true));
  struct Case {
    const char* name;
    const char* text;
    const char* asText;
  } cases[] = {
      {"T", "1.2.0", "1.2.0"}, {"N", "", "3"}, {"F", "", "2.5"}, {"B", "", "true"}, {"UNSET", "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.text(c.name), c.text) << c.name;
    EXPECT_EQ(s.asText(c.name), c.asText) << c.name;
  }
}

TEST(Settings, SettingAbsentErasesTheName) {
  Settings s;
  s.set("A", Value("x"));
  s.set("A", Value());
  EXPECT_TRUE(s.get("A").isAbsent());
  // An absent value leaves no entry behind, so comparing whole setting maps does not trip over
  // erased names.
  EXPECT_TRUE(s.all().empty());
}

}  // namespace
}  // namespace preflight
