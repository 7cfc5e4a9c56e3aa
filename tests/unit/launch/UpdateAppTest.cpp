// The controller's own operations: run's SDK values, updateSelf, reachability, exit.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "LaunchFixture.h"
#include "engine/Label.h"
#include "scene/UpdateScene.h"
#include "updater/DeviceIdentity.h"
#include "updater/Updater.h"

namespace preflight::test {
namespace {

using UpdateAppTest = LaunchFixture;

// Each row launches on Android with a bridge that answers the SDK calls, then compares the start
// of the area list address. The first row expects the bundle and version from the SDK in it, the
// second the build's own kBundle and kAppVersion, because the call succeeds there but carries no
// value.
TEST_F(UpdateAppTest, AreaListAddressCarriesTheSdkAnswersOrKeepsTheBuildValues) {
  struct Case {
    std::optional<std::string> bundle, version;
    std::string expectedPrefix;
  };
  const Case cases[] = {
      {"org.vantrel.android", "1.2.0", std::string(kHost1) + "/arealist_org.vantrel.android_1.2.0.xml?_t="},
      // An SDK that answers without a value leaves the build's values, never an empty id.
      {std::nullopt, std::nullopt,
       std::string(kHost1) + "/arealist_" + kBundle + "_" + kAppVersion + ".xml?_t="},
  };
  for (const Case& c : cases) {
    sim.system.setTargetPlatform(TargetPlatform::Android);
    // The handler stays with the simulator after this iteration, so it holds its own copy of the
    // row. The first argument of the call tells which value is wanted; anything other than
    // getBundleID gets the version.
    sim.bridge.answer(DeviceIdentity::kAndroidSdkClass, DeviceIdentity::kSdkMethod,
                      [c](const sim::SimBridgeCall& call) {
                        return BridgeResult{true, call.text(0) == "getBundleID" ? c.bundle : c.version};
                      });
    sim.store.set("resversion", "1.2.0_1.0.5");
    serveAreaList(areaList());
    // Requests of the earlier row are still recorded, so the check is for one more than before.
    std::size_t before = areaListRequests().size();
    launch();
    runFor(1);
    ASSERT_EQ(areaListRequests().size(), before + 1);
    // rfind with position 0 matches only at the start of the address, which leaves the text after
    // _t= out of the comparison.
    EXPECT_EQ(areaListRequests().back().url.rfind(c.expectedPrefix, 0), 0u) << areaListRequests().back().url;
    EXPECT_EQ(reportEvents().back(), "launch");
  }
}

TEST_F(UpdateAppTest, TheFirstLaunchsVersionLineShowsTheAppVersionTheSdkAnswered) {
  sim.system.setTargetPlatform(TargetPlatform::Android);
  sim.bridge.answer(
      DeviceIdentity::kAndroidSdkClass, DeviceIdentity::kSdkMethod, [](const sim::SimBridgeCall& call) {
        return BridgeResult{true, std::string(call.text(0) == "getBundleID" ? kBundle : "3.4.5")};
      });
  launch();
  runFor(1);
  auto line = std::dynamic_pointer_cast<Label>(controller()->us()->childByName("version"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->string(), "3.4.5_0.0.0.0");
}

TEST_F(UpdateAppTest, TheSettingsFileSetsTheDesignSizeAndDebugSwitches) {
  // The overrides have to be in place before launch; the director and the scene are then both
  // expected to use the 1280 by 720 size.
  overrides["CONFIG_SCREEN_WIDTH"] = 1280;
  overrides["CONFIG_SCREEN_HEIGHT"] = 720;
  overrides["DEBUG_FPS"] = true;
  overrides["DEBUG_MEM"] = true;
  launch();
  Director& director = proc->engine.director();
  EXPECT_TRUE(director.isDisplayStats());
  EXPECT_EQ(director.winSize(), (Size{1280, 720}));
  EXPECT_EQ(controller()->us()->display().width, 1280);
  EXPECT_EQ(settings().get("DEBUG_MEM"), Value(true));
}

TEST_F(UpdateAppTest, AConfigurationMissingFromThePackageIsNotCopied) {
  std::filesystem::remove(packaged("config/config.txt"));
  sim.store.set("resversion", "1.2.0_1.0.5");
  serveAreaList(areaList());
  launch();
  runFor(3);
  // "<missing>" is what saved returns for an absent file. The missing source must not stop the
  // launch, so the game still starts once.
  EXPECT_EQ(saved("config/config.txt"), "<missing>");
  EXPECT_EQ(gameStarts.size(), 1u);
}

TEST_F(UpdateAppTest, UpdateSelfRunsANewLaunchOnFreshModulesUnderTheSameName) {
  sim.system.setTargetPlatform(TargetPlatform::IPhone);
  sim.system.setNativeLongBytes(8);
  sim.store.set("resversion", "1.2.0_1.0.5");
  // Two failures first, so the first launch leaves the attempt counter at 3.
  areaListRoute(kHost1).queue(sim::SimHttpAnswer::failure(7));
  areaListRoute(kHost2).queue(sim::SimHttpAnswer::failure(7));
  serveAreaList(
      areaList(kResVersion, kAppVersion, "<config><gold_cost_confirm>1</gold_cost_confirm></config>"));
  launch();
  runFor(3);
  ASSERT_EQ(hostsUsed(), (std::vector<int>{1, 2, 1}));
  ASSERT_EQ(gameStarts.size(), 1u);
  // Confirms that the area list's value has arrived, since the check after updateSelf is only
  // meaningful if there is an overwritten value to keep.
  ASSERT_EQ(settings().text("GOLD_COST_CONFIRM"), "1");

  // Holding the old controller keeps its objects alive, so the new ones cannot be given the same
  // addresses and the inequality checks below mean something. oldUpdater is only compared, never
  // dereferenced.
  std::shared_ptr<UpdateApp> old = controller();
  Updater* oldUpdater = &proc->launcher->updater();
  std::string launcherArchive = sim.appRoot() + "launcher.zip";
  script().addArchive(launcherArchive, {});
  old->updateSelf(launcherArchive);
  runFor(3);

  std::shared_ptr<UpdateApp> current = controller();
  ASSERT_NE(current, nullptr);
  EXPECT_NE(current, old);
  EXPECT_EQ(current->name(), "update");
  // The name is registered twice, once per launch, so the second controller replaces the first
  // under "update" and does not sit beside it.
  EXPECT_EQ(registrations, (std::vector<std::string>{"update", "update"}));
  EXPECT_NE(&proc->launcher->updater(), oldUpdater);
  EXPECT_NE(current->us(), old->us());
  EXPECT_EQ(proc->engine.director().runningScene(), current->us());
  EXPECT_NE(std::find(script().archiveLoads().begin(), script().archiveLoads().end(), launcherArchive),
            script().archiveLoads().end());

  // The build settings are not loaded again: what the area list overwrote stays.
  EXPECT_EQ(settings().text("GOLD_COST_CONFIRM"), "1");
  // The attempt counter starts afresh: the new launch's first request goes to host 1, not host 2.
  EXPECT_EQ(hostsUsed(), (std::vector<int>{1, 2, 1, 1}));
  // Eight-byte longs on an iPhone give 8 times 8, or 64; the new launch works this out again and
  // hands it to the second game start.
  EXPECT_EQ(current->wordSize(), 64);
  EXPECT_NE(&current->moduleValues(), &old->moduleValues());
  EXPECT_EQ(reportEvents(), (std::vector<std::string>{"launch", "launch"}));
  ASSERT_EQ(gameStarts.size(), 2u);
  EXPECT_EQ(gameStarts[1].wordSize, 64);
}

TEST_F(UpdateAppTest, HostReachabilityAnswersOnlyForTexts) {
  launch();
  sim.network.setReachableHosts({"127.0.0.1"});
  UpdateApp& update = *controller();
  EXPECT_TRUE(update.isHostNameReachable(Value("127.0.0.1")));
  EXPECT_FALSE(update.isHostNameReachable(Value("127.0.0.2")));
  // A number and an empty Value are answered with false; neither raises an error.
  EXPECT_FALSE(update.isHostNameReachable(Value(127)));
  EXPECT_FALSE(update.isHostNameReachable(Value()));
}

TEST_F(UpdateAppTest, ExitEndsTheEngineAndTheProcessNormally) {
  launch();
  controller()->exit();
  // Exit has two effects to check: the director is ended, and the process ends with the normal
  // code, not the one used when a dialog closes the app.
  EXPECT_TRUE(proc->engine.director().hasEnded());
  EXPECT_TRUE(exited());
  EXPECT_EQ(script().exitCode(), kExitNormal);
}

}  // namespace
}  // namespace preflight::test
