// Whole launches from the entry point: install, update, play; launch again.
#include "LaunchFixture.h"

namespace preflight::test {
namespace {

using LaunchScenarioTest = LaunchFixture;

TEST_F(LaunchScenarioTest, FirstLaunchUpdatesOverWifiThenTheSecondGoesStraightToTheGame) {
  serveAreaList(areaList());
  publish(kReleaseFiles);

  launch();
  // Read before any frame runs, because the _t value in the request is the launch's time cut to
  // whole seconds.
  double launchedAt = sim.clock.wallSeconds();
  runFor(10);

  EXPECT_EQ(saved("config/config.txt"), "region=harbour\n");
  // The release covers both kinds of difference: this file replaces a packaged one, and the next
  // is new.
  EXPECT_EQ(saved("text/intro.txt"), "welcome back, captain");
  EXPECT_EQ(saved("image/flag.png"), "PNG flag bytes");
  // The app version and the resource version joined by an underscore. The second launch compares
  // this tag with the area list and skips the update because they match.
  EXPECT_EQ(sim.store.durable().at("resversion"), "1.2.0_1.0.5");
  EXPECT_EQ(sim.store.durable().at("LOCALETYPE"), "en_US");
  EXPECT_EQ(settings().text("APPResVersion"), "1.2.0_1.0.5");
  EXPECT_TRUE(sim.device.alerts().empty());
  // The first host answers, so the second must not be asked. ASSERT, because the entry is read
  // below.
  ASSERT_EQ(areaListRequests().size(), 1u);
  EXPECT_EQ(areaListRequests()[0].url, std::string(kHost1) + "/arealist_" + kBundle + "_" + kAppVersion +
                                           ".xml?_t=" + std::to_string(static_cast<long long>(launchedAt)));
  EXPECT_EQ(areaListRequests()[0].acceptEncoding, 1);
  // The build's LOGLEVEL 1 lets only the launch report out.
  EXPECT_EQ(reportEvents(), (std::vector<std::string>{"launch"}));

  ASSERT_EQ(gameStarts.size(), 1u);
  EXPECT_EQ(script().archiveLoads(),
            (std::vector<std::string>{packaged("framework.zip"), packaged("game.zip")}));
  std::vector<std::string> order = script().loadOrder();
  // Only the end of the order matters here. Stepping back six entries is valid because the game
  // has started: four init modules, GameApp and GameClient are loaded by then.
  std::vector<std::string> tail(order.end() - 6, order.end());
  // The host lists a module when its loading finishes: GameApp's loads the four first.
  EXPECT_EQ(tail, (std::vector<std::string>{"framework.init", "framework.shortcodes", "framework.components",
                                            "engine.init", "GameApp", "GameClient"}));
  EXPECT_FALSE(sim.device.keepScreenOn());
  runFor(30);
  EXPECT_EQ(gameStarts.size(), 1u) << "the game is started exactly once";

  // Second launch: a changed package copy proves the configuration is not copied again.
  sim.addAppFile("res/config/config.txt", "region=elsewhere\n");
  // The request log belongs to the device and spans both processes, so the count before the second
  // launch is the baseline.
  std::size_t manifestFetches = sim.http.requestsTo(folder() + "md5en_US.zip").size();
  launch();
  runFor(10);
  EXPECT_EQ(saved("config/config.txt"), "region=harbour\n");
  EXPECT_EQ(sim.http.requestsTo(folder() + "md5en_US.zip").size(), manifestFetches);
  // Also counted across processes: one start from each launch.
  EXPECT_EQ(gameStarts.size(), 2u);
  EXPECT_TRUE(sim.device.alerts().empty());
}

TEST_F(LaunchScenarioTest, OfflineWhenTheSplashEndsOnlyAsksToConfirmAndEnds) {
  sim.network.setInternet(false);
  // The hosts would answer, so the alert and the empty request list can come only from the missing
  // connection.
  serveAreaList(areaList());
  launch();
  runFor(5);

  ASSERT_NE(pendingAlert(), nullptr);
  EXPECT_EQ(pendingAlert()->title, "Connection to the server is interrupted.");
  EXPECT_EQ(pendingAlert()->message, "Please check your internet connection.");
  EXPECT_EQ(pendingAlert()->buttons, (std::vector<std::string>{"Confirm"}));
  EXPECT_TRUE(areaListRequests().empty());
  EXPECT_FALSE(exited());

  // Buttons are numbered from one: Confirm is the only button and 1 presses it.
  sim.device.press(1);
  EXPECT_TRUE(exited());
  // A different code from the normal end, which the next test expects.
  EXPECT_EQ(script().exitCode(), kExitByDialog);
  EXPECT_TRUE(gameStarts.empty());
}

TEST_F(LaunchScenarioTest, RunLaunchDrivesTheLoopUntilTheGameEndsTheProcess) {
  // runLaunch works on the process-wide settings.
  preflight::settings().clear();
  serveAreaList(areaList(kResVersion, kAppVersion));
  // The tag matches the area list, so the loop reaches the game without an update.
  sim.store.set("resversion", "1.2.0_1.0.5");
  // Built by hand instead of with launch(), because runLaunch makes its own launcher.
  // proc->launcher stays null, so controller() must not be used in this test.
  proc = std::make_unique<Process>(*this);
  UpdateApp* update = nullptr;
  LaunchOptions options;
  options.settings = overrides;
  // The hook is the way to get hold of the controller here. It runs at registration, well before
  // the game's start function uses the pointer.
  options.hooks.onRegister = [&](Launcher&, const std::string&, UpdateApp& c) { update = &c; };
  // Takes the place of the game the Process constructor registered under the same path, so it has
  // to come after the process is created. The fixture's own game only records its start and would
  // leave the loop running.
  script().addArchive(packaged("game.zip"),
                      {{"GameClient", sim::SimModule{{{"start",
                                                       [&] {
                                                         gameStarts.push_back({now(), 32});
                                                         // Ends the loop, which lets runLaunch return.
                                                         update->exit();
                                                       }}},
                                                     nullptr}}});

  int code = runLaunch(proc->platform, proc->engine, options);

  EXPECT_EQ(code, kExitNormal);
  EXPECT_EQ(gameStarts.size(), 1u);
  EXPECT_TRUE(proc->engine.director().hasEnded());
  // Qualified because the fixture has its own settings(), which reads the process's object and not
  // the shared one runLaunch fills.
  EXPECT_EQ(preflight::settings().text("DOWNLOAD_PATH"), downloadRoot());
  // Leaves nothing behind for later tests in the same process.
  preflight::settings().clear();
}

}  // namespace
}  // namespace preflight::test
