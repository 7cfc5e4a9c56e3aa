#include <gtest/gtest.h>

#include "settings/Settings.h"

namespace preflight {
namespace {

TEST(Value, OnlyAbsentAndFalseAreFalse) {
  EXPECT_FALSE(Value().truthy());
  EXPECT_FALSE(Value(false).truthy());
  for (const Value& v : {Value(true), Value(""), Value("0"), Value(0), Value(TextList{}), Value(TextMap{})}) {
    EXPECT_TRUE(v.truthy());
  }
}

TEST(Value, ReadsTextAsNumberOnlyWhenAllOfItIsOne) {
  EXPECT_EQ(Value("2").toNumber(), 2.0);
  EXPECT_EQ(Value(3).toNumber(), 3.0);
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

TEST(Settings, SettingAbsentErasesTheName) {
  Settings s;
  s.set("A", Value("x"));
  s.set("A", Value());
  EXPECT_TRUE(s.get("A").isAbsent());
  EXPECT_TRUE(s.all().empty());
}

}  // namespace
}  // namespace preflight
