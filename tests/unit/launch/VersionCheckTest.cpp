// The version check, from the area list to what the launch does next.
#include <map>
#include <optional>

#include "LaunchFixture.h"

namespace preflight::test {
namespace {

// The places where a check can end: the game starts, one of two packages is requested, or one of
// three alerts is waiting for a press.
enum class Outcome { Game, MainUpdate, SecondPackage, MobileDataAlert, ForcedUpgrade, OptionalUpgrade };

struct Case {
  const char* name;
  std::string document;
  std::map<std::string, std::string> stored;  // persisted keys before the launch
  int connection = kWifi;
  // Without a value no override is given, and a different app version then forces the upgrade; "0"
  // makes the same upgrade optional.
  std::optional<std::string> forceUpgrade;
  Outcome outcome;
  std::string storedTagAfter;  // "resversion" after the check ("" for absent)
  std::string appResVersion;   // APPResVersion after the check ("" when not reached)
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Case. Failures then show the row's name and not a dump of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A missing appversion counts as a different one, so the row that uses this ends in the forced
// upgrade.
const std::string kResourcesWithoutAppVersion =
    std::string("<areas/><resources resversion=\"1.0.5\">") + kMirror + "</resources>";
// Without a resversion there is nothing to compare with, yet the stored tag is still reset for the
// new app version before the game starts.
const std::string kResourcesWithoutResVersion =
    std::string("<areas/><resources appversion=\"1.2.0\">") + kMirror + "</resources>";

// One row per case: stored keys, connection, FORCEUPGRADE, outcome, stored tag and APPResVersion after.
// clang-format off
const Case kCases[] = {
    {"EqualTags", areaList(), {{"resversion", "1.2.0_1.0.5"}}, kWifi, {},
     Outcome::Game, "1.2.0_1.0.5", "1.2.0_1.0.5"},
    {"OlderTagOnWifi", areaList(), {{"resversion", "1.2.0_1.0.4"}}, kWifi, {},
     Outcome::MainUpdate, "1.2.0_1.0.4", "1.2.0_1.0.4"},
    {"OlderTagOnMobileData", areaList(), {{"resversion", "1.2.0_1.0.4"}}, kMobile, {},
     Outcome::MobileDataAlert, "1.2.0_1.0.4", "1.2.0_1.0.4"},
    {"OlderTagWithoutConnection", areaList(), {{"resversion", "1.2.0_1.0.4"}}, kNotConnected, {},
     Outcome::MobileDataAlert, "1.2.0_1.0.4", "1.2.0_1.0.4"},
    {"NewerTagUpdatesToo", areaList(), {{"resversion", "1.2.0_1.0.9"}}, kWifi, {},
     Outcome::MainUpdate, "1.2.0_1.0.9", "1.2.0_1.0.9"},
    {"FirstLaunch", areaList(), {}, kWifi, {},
     Outcome::MainUpdate, "", "1.2.0_0.0.0.0"},
    {"FirstLaunchWithTheShippedVersion", areaList("0.0.0.0"), {}, kWifi, {},
     Outcome::Game, "", "1.2.0_0.0.0.0"},
    {"UpgradedAppResetsTheStoredTag", areaList(), {{"resversion", "1.1.0_1.0.5"}}, kWifi, {},
     Outcome::MainUpdate, "1.2.0_0.0.0.0", "1.2.0_0.0.0.0"},
    {"ChangedLocaleForcesAnUpdate", areaList(), {{"resversion", "1.2.0_1.0.5"}, {"LOCALETYPE", "zh_CN"}}, kWifi, {},
     Outcome::MainUpdate, "1.2.0_1.0.5", "1.2.0_0.0.0.0"},
    {"SecondPackageEvenOnMobileData", areaList(), {{"resversion", "1.2.0_1.0.5"}, {"SecondRes", "1"}}, kMobile, {},
     Outcome::SecondPackage, "1.2.0_1.0.5", "1.2.0_1.0.5"},
    {"SecondPackageFetchedAlready", areaList(), {{"resversion", "1.2.0_1.0.5"}, {"SecondRes", "2"}}, kWifi, {},
     Outcome::Game, "1.2.0_1.0.5", "1.2.0_1.0.5"},
    {"MainUpdateBeforeTheSecondPackage", areaList(), {{"resversion", "1.2.0_1.0.4"}, {"SecondRes", "1"}}, kWifi, {},
     Outcome::MainUpdate, "1.2.0_1.0.4", "1.2.0_1.0.4"},
    {"OtherAppVersionForced", areaList(kResVersion, "1.3.0"), {{"resversion", "1.2.0_1.0.4"}}, kWifi, {},
     Outcome::ForcedUpgrade, "1.2.0_1.0.4", ""},
    {"OtherAppVersionOptional", areaList(kResVersion, "1.3.0"), {{"resversion", "1.2.0_1.0.4"}}, kWifi, "0",
     Outcome::OptionalUpgrade, "1.2.0_1.0.4", ""},
    {"NoAppVersionNamesAnotherOne", kResourcesWithoutAppVersion, {}, kWifi, {},
     Outcome::ForcedUpgrade, "", ""},
    // No resversion: no remote tag can be formed, so the game starts without an update.
    {"NoResVersionGoesToTheGame", kResourcesWithoutResVersion, {{"resversion", "1.1.0_1.0.5"}}, kWifi, {},
     Outcome::Game, "1.2.0_0.0.0.0", "1.2.0_0.0.0.0"},
};
// clang-format on

class DecisionTest : public LaunchFixture, public ::testing::WithParamInterface<Case> {};

// Prepares the stored keys, the connection and the override before launch, because the check reads
// them on its way, then lets one second pass. Every row tests both packages, the game start and
// the alert, so a row expecting one outcome also fails if a second one happens beside it.
TEST_P(DecisionTest, LeadsToExactlyOneOutcome) {
  const Case& c = GetParam();
  serveAreaList(c.document);
  for (const auto& [key, value] : c.stored) sim.store.set(key, value);
  sim.network.setConnectionStatus(c.connection);
  if (c.forceUpgrade) overrides["FORCEUPGRADE"] = *c.forceUpgrade;

  launch();
  runFor(1);

  // The requests tell the two updates apart: the main one asks for md5en_US.zip, the second
  // package for md51.zip.
  bool mainFetched = !sim.http.requestsTo(folder() + "md5en_US.zip").empty();
  bool secondFetched = !sim.http.requestsTo(folder() + "md51.zip").empty();
  EXPECT_EQ(mainFetched, c.outcome == Outcome::MainUpdate);
  EXPECT_EQ(secondFetched, c.outcome == Outcome::SecondPackage);
  EXPECT_EQ(gameStarts.size(), c.outcome == Outcome::Game ? 1u : 0u);

  // The alert may be null. An empty button list stands in for it, so a missing alert fails the
  // comparison below and does not crash the test.
  const AlertRequest* alert = pendingAlert();
  std::vector<std::string> buttons = alert ? alert->buttons : std::vector<std::string>{};
  switch (c.outcome) {
    case Outcome::MobileDataAlert:
      EXPECT_EQ(buttons, (std::vector<std::string>{"Update", "Quit"}));
      EXPECT_EQ(alert ? alert->title : "", "Update Info");
      break;
    case Outcome::ForcedUpgrade:
      EXPECT_EQ(buttons, (std::vector<std::string>{"Download"}));
      break;
    case Outcome::OptionalUpgrade:
      EXPECT_EQ(buttons, (std::vector<std::string>{"Update", "Ignore"}));
      break;
    // The game and both package outcomes must go ahead without asking the player anything.
    default:
      EXPECT_EQ(alert, nullptr);
  }
  // An update that has only begun must not touch the tag: OlderTagOnWifi still has 1.2.0_1.0.4
  // here although its manifest was requested.
  EXPECT_EQ(sim.store.get("resversion", ""), c.storedTagAfter);
  // An empty expectation skips the comparison; it does not demand an empty setting.
  if (!c.appResVersion.empty()) {
    EXPECT_EQ(settings().text("APPResVersion"), c.appResVersion);
  }
}

// The row name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, DecisionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

using VersionCheckTest = LaunchFixture;

TEST_F(VersionCheckTest, ForcedUpgradeOpensThePageAndEndsTheProcess) {
  serveAreaList(areaList(kResVersion, "1.3.0"));
  launch();
  runFor(1);
  ASSERT_NE(pendingAlert(), nullptr);
  EXPECT_EQ(pendingAlert()->title, "Update");
  EXPECT_EQ(pendingAlert()->message, "Please Re-download and install the latest version!");

  // Button 1 is the only one, "Download". The press opens the page and ends the process at once,
  // with no further frame run.
  sim.device.press(1);
  EXPECT_EQ(sim.device.openedUrls(), (std::vector<std::string>{kUpgradeUrl}));
  EXPECT_TRUE(exited());
  EXPECT_EQ(script().exitCode(), kExitByDialog);
  // Still the first alert: ending the process must not raise another.
  EXPECT_EQ(sim.device.alerts().size(), 1u);
  EXPECT_TRUE(gameStarts.empty());
}

TEST_F(VersionCheckTest, OptionalUpgradeIgnoredRunsTheResourceCheck) {
  overrides["FORCEUPGRADE"] = "0";
  serveAreaList(areaList(kResVersion, "1.3.0"));
  publish(kReleaseFiles);
  launch();
  runFor(1);
  // Button 2 is "Ignore". The launch then goes on to compare resources and, with nothing stored,
  // downloads the published release.
  ASSERT_TRUE(sim.device.press(2));
  runFor(10);

  EXPECT_TRUE(sim.device.openedUrls().empty());
  EXPECT_FALSE(exited());
  EXPECT_EQ(saved("image/flag.png"), "PNG flag bytes");
  // The app part is the installed 1.2.0, not the 1.3.0 that was offered and ignored.
  EXPECT_EQ(sim.store.get("resversion", ""), "1.2.0_1.0.5");
  EXPECT_EQ(gameStarts.size(), 1u);
}

TEST_F(VersionCheckTest, OptionalUpgradeTakenOpensThePageAndEndsTheProcess) {
  overrides["FORCEUPGRADE"] = "0";
  serveAreaList(areaList(kResVersion, "1.3.0"));
  launch();
  runFor(1);
  ASSERT_TRUE(sim.device.press(1));
  EXPECT_EQ(sim.device.openedUrls(), (std::vector<std::string>{kUpgradeUrl}));
  EXPECT_EQ(script().exitCode(), kExitByDialog);
}

TEST_F(VersionCheckTest, OnlyWebUpgradeAddressesAreOpenedAndTheProcessEndsEitherWay) {
  // The area list's config element sets UPGRADEURL.
  const std::pair<const char*, bool> cases[] = {
      {"https://127.0.0.1:8443/app/preflight", true},
      {"HTTP://127.0.0.1/app", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"market://details?id=org.preflight.sample", false},
      {"https://", false},
      {"/etc/passwd", false},
      {"", false},
  };
  for (const auto& [url, opened] : cases) {
    SCOPED_TRACE(url);
    // One answer is queued per launch, so each row receives the document with its own address.
    areaListRoute(kHost1).queue(sim::SimHttpAnswer::ok(areaList(
        kResVersion, "1.3.0", std::string("<config><upgradeurl>") + url + "</upgradeurl></config>")));
    // The simulated device keeps the addresses of earlier rows, so only the growth of the list
    // says whether this one was opened.
    std::size_t before = sim.device.openedUrls().size();
    launch();
    runFor(1);
    ASSERT_TRUE(sim.device.press(1));
    if (opened) {
      ASSERT_EQ(sim.device.openedUrls().size(), before + 1);
      EXPECT_EQ(sim.device.openedUrls().back(), url);
    } else {
      EXPECT_EQ(sim.device.openedUrls().size(), before);
    }
    EXPECT_TRUE(exited());
    EXPECT_EQ(script().exitCode(), kExitByDialog);
  }
}

TEST_F(VersionCheckTest, MobileDataUpdateStartsOneFrameAfterThePress) {
  sim.network.setConnectionStatus(kMobile);
  serveAreaList(areaList());
  publish(kReleaseFiles);
  launch();
  runFor(1);
  ASSERT_NE(pendingAlert(), nullptr);
  EXPECT_EQ(pendingAlert()->message, "You are not connected with Wi-Fi. Are sure to download with 4G?");

  // Taken before the press, because the request is expected one frame later: at 30 frames a
  // second, a press at 2.0 gives a request at about 2.0333. The small tolerance covers rounding in
  // the summed frame times.
  double pressedAt = now();
  sim.device.press(1);
  EXPECT_TRUE(sim.http.requestsTo(folder() + "md5en_US.zip").empty()) << "not at the press itself";
  runFor(10);
  auto manifest = sim.http.requestsTo(folder() + "md5en_US.zip");
  ASSERT_EQ(manifest.size(), 1u);
  EXPECT_NEAR(manifest[0].startTime, pressedAt + 1.0 / 30, 1e-9);
  EXPECT_EQ(gameStarts.size(), 1u);
}

TEST_F(VersionCheckTest, MobileDataQuitEndsTheProcess) {
  sim.network.setConnectionStatus(kMobile);
  serveAreaList(areaList());
  launch();
  runFor(1);
  sim.device.press(2);
  EXPECT_EQ(script().exitCode(), kExitByDialog);
  // An accepted update starts a frame after its press, so time has to pass before the absence of a
  // request proves that quitting started none.
  runFor(5);
  EXPECT_TRUE(sim.http.requestsTo(folder() + "md5en_US.zip").empty());
}

// Equal tags rule out a main update, so SecondRes at "1" is what triggers the fetch. Once the
// files are saved it becomes "2", the value with which the table's SecondPackageFetchedAlready row
// goes straight to the game.
TEST_F(VersionCheckTest, SecondPackageWithEqualTagsIsFetchedAndMarkedDone) {
  sim.store.set("resversion", "1.2.0_1.0.5");
  sim.store.set("SecondRes", "1");
  serveAreaList(areaList());
  publish({{"voice/harbour.ogg", "ogg bytes"}}, kResVersion, "md51.zip");
  launch();
  runFor(10);

  EXPECT_EQ(saved("voice/harbour.ogg"), "ogg bytes");
  // Reads the durable contents of the store, not just its current values; at throws if the key is
  // absent, which fails the test too.
  EXPECT_EQ(sim.store.durable().at("SecondRes"), "2");
  EXPECT_EQ(sim.store.durable().at("resversion"), "1.2.0_1.0.5");
  EXPECT_EQ(gameStarts.size(), 1u);
}

}  // namespace
}  // namespace preflight::test
