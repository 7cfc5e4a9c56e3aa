/*
 * Checks both ways an alert can go. Off Android, showAlert hands title, message and labels to the
 * device, whose press reports the button number. On Android it makes one static call over the
 * bridge, and the answer comes back as text that has to be turned into a number. The fixture picks
 * the target with on, and record gives a callback that collects the numbers in pressed; buttons
 * count from 1.
 */
#include <gtest/gtest.h>

#include "launch/Alert.h"
#include "platform/sim/SimPlatform.h"

namespace preflight {
namespace {

using Labels = std::vector<std::string>;

class AlertTest : public ::testing::Test {
 protected:
  void on(TargetPlatform p) { sim.system.setTargetPlatform(p); }
  AlertCallback record() {
    return [this](int i) { pressed.push_back(i); };
  }

  sim::SimPlatform sim;
  // Taken from sim, so sim has to be declared above it.
  Platform ports = sim.platform();
  std::vector<int> pressed;
};

TEST_F(AlertTest, OffAndroidTheDeviceShowsTheLabelsAndReportsThePressedButton) {
  for (TargetPlatform p : {TargetPlatform::Windows, TargetPlatform::Mac, TargetPlatform::IPhone,
                           TargetPlatform::IPad, TargetPlatform::Linux}) {
    SCOPED_TRACE(static_cast<int>(p));
    on(p);
    // The fixture is shared by the five rounds, so the last round's press must go before the empty
    // check below.
    pressed.clear();
    showAlert(ports, "Update Info", "Resource download error.", Labels{"Reconnect", "Quit"}, record());
    ASSERT_NE(sim.device.pendingAlert(), nullptr);
    EXPECT_EQ(sim.device.pendingAlert()->request.title, "Update Info");
    EXPECT_EQ(sim.device.pendingAlert()->request.message, "Resource download error.");
    EXPECT_EQ(sim.device.pendingAlert()->request.buttons, (Labels{"Reconnect", "Quit"}));
    EXPECT_TRUE(pressed.empty()) << "returns before any press";
    sim.device.press(2);
    EXPECT_EQ(pressed, (std::vector<int>{2}));
  }
  // Checked once after the loop, which covers all five targets.
  EXPECT_TRUE(sim.bridge.calls().empty());
}

// Labels may come as one text, a list or a settings value. A number turns into its text, 3 into
// "3", and an empty list still gives one button, with an empty label.
TEST_F(AlertTest, OffAndroidLabelFormsAndAMissingCallback) {
  struct Case {
    const char* name;
    AlertButtons buttons;
    Labels shown;
  } cases[] = {
      {"single label", "Confirm", {"Confirm"}},
      {"empty list", Labels{}, {""}},
      {"setting holding a list", Value(TextList{"Update", "Ignore"}), {"Update", "Ignore"}},
      {"setting holding a number", Value(3), {"3"}},
  };
  on(TargetPlatform::Windows);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showAlert(ports, "T", "M", c.buttons);
    const sim::SimAlert* alert = sim.device.pendingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->request.buttons, c.shown);
    EXPECT_TRUE(alert->callback) << "the device always gets a callable callback";
    EXPECT_TRUE(sim.device.press(1));
  }
  showAlert(ports, "Connection to the server is interrupted.", "Please check your internet connection.",
            "Confirm", record());
  sim.device.press(1);
  EXPECT_EQ(pressed, (std::vector<int>{1}));
}

TEST_F(AlertTest, AndroidGoesThroughTheBridgeWithTheJniSignature) {
  on(TargetPlatform::Android);
  showAlert(ports, "Update", "Please Re-download and install the latest version!", "Download", record());
  EXPECT_TRUE(sim.device.alerts().empty());
  ASSERT_EQ(sim.bridge.calls().size(), 1u) << "made once, though the bridge reports failure";
  const auto& call = sim.bridge.calls()[0];
  EXPECT_EQ(call.kind, sim::SimBridgeCall::Kind::Static);
  EXPECT_EQ(call.className, kAndroidAlertClass);
  EXPECT_EQ(call.method, kAndroidAlertMethod);
  // JNI notation: two strings, a java.util.Vector and an int, returning void, which matches the
  // four arguments counted next.
  EXPECT_EQ(call.signature, "(Ljava/lang/String;Ljava/lang/String;Ljava/util/Vector;I)V");
  ASSERT_EQ(call.args.size(), 4u);
  EXPECT_EQ(call.text(0), "Update");
  EXPECT_EQ(call.text(1), "Please Re-download and install the latest version!");
  EXPECT_EQ(std::get<Labels>(call.args[2]), (Labels{"Download"}));
  EXPECT_TRUE(call.callback());
  // The failed call must not pass for an answer.
  EXPECT_TRUE(pressed.empty());
}

// Just one spelling counts as button 2. The number 2 without quotes, one extra space or a
// different capital all give 1, as does an empty answer.
TEST_F(AlertTest, AndroidAnswersButtonTwoOnlyForTheExactText) {
  on(TargetPlatform::Android);
  struct Case {
    std::string answer;
    int index;
  } cases[] = {
      {R"({"buttonIndex":"2"})", 2},
      {R"({"buttonIndex":"1"})", 1},
      {R"({"buttonIndex":2})", 1},
      {R"({"buttonIndex":"3"})", 1},
      {R"({"buttonIndex": "2"})", 1},
      {R"({"buttonIndex":"2"} )", 1},
      {R"({"buttonindex":"2"})", 1},
      {"", 1},
      {"not json", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    pressed.clear();
    showAlert(ports, "Update Info", "M", Labels{"Reconnect", "Quit"}, record());
    ASSERT_TRUE(sim.bridge.invokeLastCallback(c.answer));
    EXPECT_EQ(pressed, (std::vector<int>{c.index}));
  }
}

TEST_F(AlertTest, AndroidWithoutACallbackDoesNothingOnAPress) {
  on(TargetPlatform::Android);
  showAlert(ports, "T", "M", Labels{});
  ASSERT_EQ(sim.bridge.calls().size(), 1u);
  // Unlike the device path, which turns an empty list into one empty label.
  EXPECT_TRUE(std::get<Labels>(sim.bridge.calls()[0].args[2]).empty()) << "the list goes as it is";
  EXPECT_NO_THROW(EXPECT_TRUE(sim.bridge.invokeLastCallback(R"({"buttonIndex":"2"})")));
  EXPECT_NO_THROW(sim.bridge.invokeLastCallback(""));
  EXPECT_TRUE(sim.device.alerts().empty());
}

}  // namespace
}  // namespace preflight
