/*
 * Checks how DeviceIdentity names the platform and model and gets the bundle id and application
 * version. On Android and iOS it asks an SDK method through the simulated bridge and falls back to
 * the settings when that call fails; elsewhere the settings answer directly. getBundleID and
 * getAppVersion remember the first answer they get, whereas callSdkMethod asks again each time.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimPlatform.h"
#include "updater/DeviceIdentity.h"

namespace preflight {
namespace {

using sim::SimBridgeCall;

class DeviceIdentityTest : public ::testing::Test {
 protected:
  DeviceIdentityTest() {
    settings.set("BundleID", "com.example.build");
    settings.set("AppVersion", "1.0.0");
  }
  // Sets the target before construction, so the new identity sees it from the start. Each identity
  // also begins with nothing remembered.
  DeviceIdentity make(TargetPlatform p) {
    sim.system.setTargetPlatform(p);
    return DeviceIdentity(ports, settings);
  }
  // Scripts the SDK method for whichever bridge the platform uses.
  void answer(std::optional<std::string> value) {
    sim.bridge.answer(DeviceIdentity::kAndroidSdkClass, "callSdkMethod", value);
    sim.bridge.answer(DeviceIdentity::kIosSdkClass, "callSdkMethod", value);
  }

  // Declared ahead of ports, which is initialised from it; members are built in this order.
  sim::SimPlatform sim;
  Platform ports = sim.platform();
  Settings settings;
};

TEST_F(DeviceIdentityTest, PlatformNameAndModelFollowTheTargetPlatform) {
  struct Case {
    TargetPlatform target;
    std::optional<std::string> platform, model;
  } cases[] = {
      {TargetPlatform::Windows, "windows", std::nullopt},
      {TargetPlatform::Mac, "mac", std::nullopt},
      {TargetPlatform::Android, "android", std::nullopt},
      {TargetPlatform::IPhone, "ios", "iphone"},
      {TargetPlatform::IPad, "ios", "ipad"},
      {TargetPlatform::Linux, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.target));
    DeviceIdentity id = make(c.target);
    EXPECT_EQ(id.platform, c.platform);
    EXPECT_EQ(id.model, c.model);
  }
}

TEST_F(DeviceIdentityTest, WithoutABridgeTheSettingsAnswerAtCallTime) {
  for (TargetPlatform p : {TargetPlatform::Windows, TargetPlatform::Mac, TargetPlatform::Linux}) {
    DeviceIdentity id = make(p);
    // Changed after the identity was built, so the answers below prove that the settings are read
    // at the call.
    settings.set("AppVersion", "2.0.0");
    EXPECT_EQ(id.callSdkMethod("getBundleID"), "com.example.build");
    EXPECT_EQ(id.callSdkMethod("getChannel"), "2.0.0") << "any other name gives AppVersion";
    EXPECT_EQ(id.getAppVersion(), "2.0.0");
    // Put back, or the next platform would start with 2.0.0 and its change would prove nothing.
    settings.set("AppVersion", "1.0.0");
  }
  EXPECT_TRUE(sim.bridge.calls().empty());
}

TEST_F(DeviceIdentityTest, AndroidCallsTheSdkClassAndFallsBackWhenItIsMissing) {
  DeviceIdentity id = make(TargetPlatform::Android);
  // No answer is scripted yet, so this call fails on the bridge and BundleID from the settings is
  // returned.
  EXPECT_EQ(id.getBundleID(), "com.example.build");
  EXPECT_EQ(id.getAppVersion(), "1.0.0");
  // Both lookups reached the bridge before falling back, which is why two calls are recorded.
  ASSERT_EQ(sim.bridge.calls().size(), 2u);
  const SimBridgeCall& call = sim.bridge.calls()[0];
  EXPECT_EQ(call.kind, SimBridgeCall::Kind::Static);
  EXPECT_EQ(call.className, DeviceIdentity::kAndroidSdkClass);
  EXPECT_EQ(call.method, "callSdkMethod");
  EXPECT_EQ(call.signature, "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;");
  // The three arguments follow the signature: two strings and an int, the last being the callback
  // handle.
  ASSERT_EQ(call.args.size(), 3u);
  EXPECT_EQ(call.text(0), "getBundleID");
  EXPECT_EQ(call.text(1), DeviceIdentity::kCallerTag);
  EXPECT_TRUE(call.callback()) << "a callback handle travels third";

  answer("com.example.native");
  settings.set("BundleID", "com.example.later");
  EXPECT_EQ(id.getBundleID(), "com.example.build") << "a fallback answer is remembered like any other";
  // The direct call bypasses the remembered value and reaches the newly scripted answer.
  EXPECT_EQ(id.callSdkMethod("getBundleID"), "com.example.native");
}

TEST_F(DeviceIdentityTest, IosPassesADictionaryAndFallsBackOnFailure) {
  for (TargetPlatform p : {TargetPlatform::IPhone, TargetPlatform::IPad}) {
    DeviceIdentity id = make(p);
    EXPECT_EQ(id.callSdkMethod("getAppVersion"), "1.0.0");
    // The bridge is shared by both rounds, so the latest call is the one that belongs to this
    // identity. Its arguments are looked up by key, not by position as on Android.
    const SimBridgeCall& call = sim.bridge.calls().back();
    EXPECT_EQ(call.kind, SimBridgeCall::Kind::Class);
    EXPECT_EQ(call.className, "AllInOneSDK");
    EXPECT_EQ(call.text("methodname"), "getAppVersion");
    EXPECT_TRUE(call.callback());
  }
}

TEST_F(DeviceIdentityTest, RemembersTheFirstPresentAnswerOnly) {
  for (TargetPlatform p : {TargetPlatform::Android, TargetPlatform::IPad}) {
    SCOPED_TRACE(static_cast<int>(p));
    // Calls from earlier rounds stay recorded, so the counts below are differences from this
    // point.
    std::size_t before = sim.bridge.calls().size();
    DeviceIdentity id = make(p);
    answer(std::nullopt);
    EXPECT_EQ(id.getAppVersion(), std::nullopt) << "success without a value is no fallback";
    answer("3.1.4");
    EXPECT_EQ(id.getAppVersion(), "3.1.4");
    answer("9.9.9");
    settings.set("AppVersion", "8.8.8");
    EXPECT_EQ(id.getAppVersion(), "3.1.4");
    // Two calls for three lookups: the answer without a value was not kept, so the second lookup
    // asked again, and the third was served from memory.
    EXPECT_EQ(sim.bridge.calls().size() - before, 2u);

    answer("");
    EXPECT_EQ(id.getBundleID(), "") << "an empty answer is an answer";
    EXPECT_EQ(id.getBundleID(), "");
    // One more call covers both bundle id lookups, because the empty text is remembered too.
    EXPECT_EQ(sim.bridge.calls().size() - before, 3u);
    settings.set("AppVersion", "1.0.0");
  }
}

}  // namespace
}  // namespace preflight
