#include <gtest/gtest.h>

#include "platform/AlertTable.h"

namespace preflight {
namespace {

// A pressed index comes back as a named button: 2 is the second button of a
// two-button alert, and everything else (1, 0, an index a device made up, or
// any index on a one-button alert) is the first, as the callers always read it.
TEST(AlertTableTest, PressedIndexNamesTheButton) {
  using enum AlertButton;
  struct Case {
    const AlertEntry* alert;
    int index;
    AlertButton named;
  } cases[] = {
      {&alerts::kAreaListRetry, 1, Reconnect}, {&alerts::kAreaListRetry, 2, Quit},
      {&alerts::kAreaListRetry, 3, Reconnect}, {&alerts::kAreaListRetry, 0, Reconnect},
      {&alerts::kOptionalUpgrade, 2, Ignore},  {&alerts::kOptionalUpgrade, 1, Update},
      {&alerts::kMobileData, 2, Quit},         {&alerts::kOffline, 2, Confirm},
      {&alerts::kForcedUpgrade, 2, Download},  {&alerts::kForcedUpgrade, -1, Download},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.alert->message) + " / " + std::to_string(c.index));
    EXPECT_EQ(c.alert->pressedButton(c.index), c.named);
  }
}

TEST(AlertTableTest, LabelsAreTheButtonsInDisplayOrder) {
  EXPECT_EQ(alerts::kDownloadErrors.labels(), (std::vector<std::string>{"Reconnect", "Quit"}));
  EXPECT_EQ(alerts::kOptionalUpgrade.labels(), (std::vector<std::string>{"Update", "Ignore"}));
  EXPECT_EQ(alerts::kOffline.labels(), (std::vector<std::string>{"Confirm"}));
}

}  // namespace
}  // namespace preflight
