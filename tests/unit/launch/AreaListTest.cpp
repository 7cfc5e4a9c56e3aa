// The area-list fetch within a launch: hosts, retries, the alert, documents.
#include "LaunchFixture.h"
#include "support/SimSignatures.h"

namespace preflight::test {
namespace {

using AreaListTest = LaunchFixture;

// The path and query of a request, without its host.
std::string pathOf(const sim::SimHttpRecord& r) {
  std::string url = r.url;
  for (const char* host : {kHost1, kHost2}) {
    if (url.rfind(host, 0) == 0) return url.substr(std::string(host).size());
  }
  return url;
}

// Each attempt takes 0.6 s plus one frame of 1/30 s, so 11 of them need about 7 s, and the 30 s
// run leaves room to show that no request follows the alert.
TEST_F(AreaListTest, EveryRequestFailingAlternatesHostsThenAsksAndReconnectStartsOnHostTwo) {
  // Each failure takes a while, so the calendar second moves on between attempts.
  for (const char* host : {kHost1, kHost2}) areaListRoute(host).always(sim::SimHttpAnswer::failure(7, 0.6));
  launch();
  runFor(30);

  EXPECT_EQ(hostsUsed(), (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}));
  auto requests = areaListRequests();
  EXPECT_NEAR(requests[1].startTime, requests[0].startTime + 0.6 + 1.0 / 30, 1e-9)
      << "retried one frame later";
  for (const auto& r : requests) EXPECT_EQ(pathOf(r), pathOf(requests[0])) << "the same _t on every attempt";
  ASSERT_NE(pendingAlert(), nullptr);
  EXPECT_EQ(pendingAlert()->title, "Connection to the server is interrupted.");
  EXPECT_EQ(pendingAlert()->message, "请检查您的网络连接。\n\n是否重试？");
  EXPECT_EQ(pendingAlert()->buttons, (std::vector<std::string>{"Reconnect", "Quit"}));
  EXPECT_EQ(sim.http.inFlight(), 0);

  sim.device.press(1);
  runFor(30);
  std::vector<int> hosts = hostsUsed();
  ASSERT_GE(hosts.size(), 11u);
  std::vector<int> after(hosts.begin() + 11, hosts.end());
  // Reconnecting carries on from the host used last, so the round opens on host 2. It has 10
  // attempts, one fewer than the first.
  EXPECT_EQ(after, (std::vector<int>{2, 1, 2, 1, 2, 1, 2, 1, 2, 1}));
  // The path, _t included, stays the same through the reconnect as well.
  for (const auto& r : areaListRequests()) EXPECT_EQ(pathOf(r), pathOf(requests[0]));
  ASSERT_EQ(sim.device.alerts().size(), 2u);
  EXPECT_FALSE(exited());

  sim.device.press(2);
  EXPECT_EQ(script().exitCode(), kExitByDialog);
  EXPECT_TRUE(gameStarts.empty());
}

struct BadAnswer {
  const char* name;
  sim::SimHttpAnswer answer;
};
// GoogleTest prints this in place of the raw bytes of the struct when a case fails.
void PrintTo(const BadAnswer& c, std::ostream* os) { *os << c.name; }

class OneBadAnswerTest : public LaunchFixture, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(OneBadAnswerTest, IsRetriedOnTheOtherHostOneFrameLater) {
  // This tag equals the one in the served list, so the device counts as up to date and the game
  // can start without a download.
  sim.store.set("resversion", "1.2.0_1.0.5");
  // Queued once, so the first request to host 1 meets the bad answer while host 2 has the good
  // list ready.
  areaListRoute(kHost1).queue(GetParam().answer);
  serveAreaList(areaList());
  launch();
  runFor(3);

  EXPECT_EQ(hostsUsed(), (std::vector<int>{1, 2}));
  EXPECT_EQ(gameStarts.size(), 1u);
  EXPECT_EQ(settings().get("LOGLEVEL"), Value(1)) << "a rejected document changes no setting";
}

// Several of these spoil one thing about an answer that would otherwise pass. BadlyNested carries
// a well-formed config ahead of the fault, so applying settings while parsing would leave LOGLEVEL
// at 5. The progress case is one above the 100 that are accepted, and the padding alone fills 2^20
// bytes, so the list in front takes the body over one mebibyte.
INSTANTIATE_TEST_SUITE_P(
    Answers, OneBadAnswerTest,
    ::testing::Values(
        BadAnswer{"NotFound", sim::SimHttpAnswer::withStatus(404, areaList())},
        BadAnswer{"TransportFailure", sim::SimHttpAnswer::failure(7)},
        BadAnswer{"BadlyNested",
                  sim::SimHttpAnswer::ok("<config><loglevel>5</loglevel></config><areas><a></areas>")},
        BadAnswer{"NeitherWayOut", sim::SimHttpAnswer::ok("<news>nothing here</news>")},
        BadAnswer{"TooManyProgressEvents", sim::SimHttpAnswer::ok(areaList()).withProgress(101)},
        BadAnswer{"LongerThanOneMebibyte", sim::SimHttpAnswer::ok(areaList() + std::string(1 << 20, ' '))},
        BadAnswer{"OtherEventWithAnError",
                  [] {
                    sim::SimHttpAnswer a = sim::SimHttpAnswer::ok(areaList());
                    // Only the events and the error code differ from a good answer, so a valid
                    // body alone must not be enough.
                    a.events = {"aborted"};
                    a.errorCode = 56;
                    return a;
                  }()}),
    [](const ::testing::TestParamInfo<BadAnswer>& p) { return std::string(p.param.name); });

TEST_F(AreaListTest, AStalledHostFailsItsAttemptAfterTheTimeOutAndTheOtherHostIsAsked) {
  sim.store.set("resversion", "1.2.0_1.0.5");
  areaListRoute(kHost1).always(sim::SimHttpAnswer::silent());
  serveAreaList(areaList());
  launch();
  // Two checks around the limit: at 29 s the first attempt is still open, and by 31 s it has been
  // given up after 30 s and the next one, a frame later, is answered.
  runFor(29);
  EXPECT_EQ(hostsUsed(), (std::vector<int>{1})) << "still waiting just before 30 s";
  runFor(2);
  EXPECT_EQ(hostsUsed(), (std::vector<int>{1, 2}));
  auto requests = areaListRequests();
  EXPECT_NEAR(requests[1].startTime, requests[0].startTime + 30 + 1.0 / 30, 1e-9);
  EXPECT_EQ(gameStarts.size(), 1u);
}

TEST_F(AreaListTest, TheTimeOutComesFromTheSettingWithinItsBounds) {
  // No value and text that is no number fall back to 30 s, numeric text is read, and the rest is
  // held between 1 and 300: 0 becomes 1 and 1e6 becomes 300.
  const std::pair<Value, double> cases[] = {
      {Value(), 30},       {Value(5), 5}, {Value("12.5"), 12.5},
      {Value("soon"), 30}, {Value(0), 1}, {Value(1e6), 300},
  };
  for (const auto& [setting, seconds] : cases) {
    SCOPED_TRACE(setting.toText());
    overrides["AREA_LIST_TIMEOUT"] = setting;
    launch();
    runFor(1);
    ASSERT_FALSE(areaListRequests().empty());
    // Each round launches again in the same fixture, so the last request is the one made with this
    // setting.
    EXPECT_EQ(areaListRequests().back().timeout, seconds);
  }
}

TEST_F(AreaListTest, AHundredProgressEventsAreStillAccepted) {
  sim.store.set("resversion", "1.2.0_1.0.5");
  areaListRoute(kHost1).queue(sim::SimHttpAnswer::ok(areaList()).withProgress(100));
  launch();
  runFor(3);
  EXPECT_EQ(hostsUsed(), (std::vector<int>{1}));
  EXPECT_EQ(gameStarts.size(), 1u);
}

// A document without areas or resources gives the launch nowhere to go on to, so host 2 is asked,
// yet unlike those of a rejected document its settings stay.
TEST_F(AreaListTest, AConfigElementAloneAppliesItsSettingsAndRetries) {
  sim.store.set("resversion", "1.2.0_1.0.5");
  areaListRoute(kHost1).queue(sim::SimHttpAnswer::ok(
      "<config><loglevel>2</loglevel><usedsdk>1</usedsdk><is_download_package>0</is_download_package>"
      "<download_path>/tmp/elsewhere/</download_path></config>"
      "<sdkconfig><appKey>k-77</appKey><channel/></sdkconfig>"));
  serveAreaList(areaList());
  launch();
  runFor(3);

  EXPECT_EQ(hostsUsed(), (std::vector<int>{1, 2}));
  // Stored types differ: the level and the download flag stay text, USEDSDK turns from 1 into
  // true, and the empty channel element becomes an empty text in the map.
  EXPECT_EQ(settings().get("LOGLEVEL"), Value("2"));
  EXPECT_EQ(settings().get("USEDSDK"), Value(true));
  EXPECT_EQ(settings().get("IS_DOWNLOAD_PACKAGE"), Value("0"));
  EXPECT_EQ(settings().get("SDKCONFIG"), Value(TextMap{{"appKey", "k-77"}, {"channel", ""}}));
  EXPECT_EQ(settings().text("DOWNLOAD_PATH"), downloadRoot())
      << "the download root stays where start-up put it";
  // "0" still counts as a downloading build, so the check ran and found the tags equal.
  EXPECT_EQ(gameStarts.size(), 1u);
  // Level 2 is on from the second request.
  EXPECT_EQ(reportEvents(), (std::vector<std::string>{"launch", "requestarealist"}));
}

struct Exit {
  const char* name;
  bool downloading;
  std::string document;
  bool toGame;  // otherwise retried
};
void PrintTo(const Exit& c, std::ostream* os) { *os << c.name; }

class WayOutTest : public LaunchFixture, public ::testing::WithParamInterface<Exit> {};

TEST_P(WayOutTest, DependsOnTheBuildAndTheDocument) {
  const Exit& e = GetParam();
  overrides["IS_DOWNLOAD_PACKAGE"] = e.downloading;
  areaListRoute(kHost1).queue(sim::SimHttpAnswer::ok(e.document));
  // Resources that differ from the device's: reaching the check would update.
  areaListRoute(kHost2).always(sim::SimHttpAnswer::ok("<areas/>"));
  launch();
  runFor(3);

  // The retried case gets <areas/> from host 2, which leads to the game; so the game starts once
  // in every case, and the number of requests tells the ways apart.
  EXPECT_EQ(hostsUsed().size(), e.toGame ? 1u : 2u);
  EXPECT_EQ(gameStarts.size(), 1u);
  EXPECT_TRUE(sim.http.requestsTo(folder() + "md5en_US.zip").empty());
}

const std::string kResourcesOnly =
    std::string("<resources resversion=\"1.0.5\" appversion=\"1.2.0\">") + kMirror + "</resources>";

// A build that does not download goes to the game when the document has areas, leaving the
// resources unchecked; resources alone do not get it there and are retried.
INSTANTIATE_TEST_SUITE_P(Documents, WayOutTest,
                         ::testing::Values(Exit{"AreasWithoutResources", true, "<areas/>", true},
                                           Exit{"NotDownloadingWithBoth", false, areaList(), true},
                                           Exit{"NotDownloadingResourcesOnly", false, kResourcesOnly, false}),
                         [](const ::testing::TestParamInfo<Exit>& p) { return std::string(p.param.name); });

// PUBLICKEYS: host 1 serves a document with a config element that would change
// a setting, and a bad signature beside it; host 2 a signed document.
struct BadSignature {
  const char* name;
  std::optional<std::string> signatureFile;  // none: the signature route answers 404
  const char* reason;
};
void PrintTo(const BadSignature& c, std::ostream* os) { *os << c.name; }

class SignedAreaListTest : public LaunchFixture, public ::testing::WithParamInterface<BadSignature> {
 protected:
  // Runs after the test body, early returns included. The sink set there refers to a vector local
  // to the body and must not be used once that is gone.
  ~SignedAreaListTest() override {
    log::unpin();
    log::silence();
  }
};

// The config would raise LOGLEVEL to 5, which gives away any parsing before the signature has been
// checked.
const std::string kForgedAreaList =
    areaList(kResVersion, kAppVersion, "<config><loglevel>5</loglevel></config>");

TEST_P(SignedAreaListTest, IsRefusedBeforeParsingAndTheOtherHostsSignedOneAccepted) {
  std::vector<std::string> logLines;
  log::setSink([&](const std::string& line) { logLines.push_back(line); });
  log::pin();
  overrides["PUBLICKEYS"] = TextList{testing::hexOf(testing::kSimKey)};
  sim.store.set("resversion", "1.2.0_1.0.5");
  auto isSignatureOf = [](const char* host) {
    // prefix is held by value because the predicate is called after the lambda that made it has
    // returned.
    return [prefix = std::string(host) + "/arealist_"](const std::string& url) {
      return url.rfind(prefix, 0) == 0 && url.find(".xml.sig?_t=") != std::string::npos;
    };
  };
  if (GetParam().signatureFile) {
    sim.http.onMatch(isSignatureOf(kHost1)).always(sim::SimHttpAnswer::ok(*GetParam().signatureFile));
  } else {
    sim.http.onMatch(isSignatureOf(kHost1)).always(sim::SimHttpAnswer::withStatus(404));
  }
  sim.http.onMatch(isSignatureOf(kHost2))
      .always(sim::SimHttpAnswer::ok(testing::simSignatureFile(areaList())));
  areaListRoute(kHost1).always(sim::SimHttpAnswer::ok(kForgedAreaList));
  areaListRoute(kHost2).always(sim::SimHttpAnswer::ok(areaList()));
  launch();
  runFor(3);

  std::vector<std::string> urls;
  for (const auto& r : areaListRequests()) urls.push_back(r.url.substr(0, r.url.find("?_t=")));
  const std::string name = std::string("/arealist_") + kBundle + "_" + kAppVersion + ".xml";
  EXPECT_EQ(urls, (std::vector<std::string>{kHost1 + name, kHost1 + name + ".sig", kHost2 + name,
                                            kHost2 + name + ".sig"}));
  EXPECT_EQ(gameStarts.size(), 1u);
  EXPECT_EQ(settings().get("LOGLEVEL"), Value(1)) << "the refused document changed a setting";
  int refusals = 0;
  for (const std::string& line : logLines) {
    if (line.rfind("area list " + std::string(kHost1) + name + "?_t=", 0) != 0) continue;
    ++refusals;
    EXPECT_NE(line.find(GetParam().reason), std::string::npos) << line;
  }
  EXPECT_EQ(refusals, 1);
}

// ForgedKey signs the served document properly but with another key; AlteredDocument has the right
// key over a different document than the one served. Both must fail on the same check.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignedAreaListTest,
    ::testing::Values(
        BadSignature{"Unsigned", std::nullopt, "answered status 404"},
        BadSignature{"ForgedKey", testing::simSignatureFile(kForgedAreaList, testing::kOtherSimKey),
                     "matches none of the 1 public keys"},
        BadSignature{"AlteredDocument", testing::simSignatureFile(areaList()),
                     "matches none of the 1 public keys"},
        BadSignature{"NotASignature", std::string("<html>502</html>"), "not 128 hexadecimal digits"}),
    [](const ::testing::TestParamInfo<BadSignature>& p) { return std::string(p.param.name); });

TEST_F(AreaListTest, HostsThatAreNotAListStillEndInARequestOrTheAlert) {
  // No host at all: every attempt fails without a request, so the user is asked.
  overrides["HOSTS"] = TextList{};
  launch();
  runFor(5);
  EXPECT_TRUE(areaListRequests().empty());
  ASSERT_NE(pendingAlert(), nullptr);
  EXPECT_EQ(pendingAlert()->buttons, (std::vector<std::string>{"Reconnect", "Quit"}));

  // One host given as a text (as a config element sets it) is that one host.
  overrides["HOSTS"] = std::string(kHost2);
  sim.store.set("resversion", "1.2.0_1.0.5");
  serveAreaList(areaList());
  launch();
  runFor(3);
  // The first launch made no request, so this list holds the second launch alone.
  EXPECT_EQ(hostsUsed(), (std::vector<int>{2}));
  EXPECT_EQ(gameStarts.size(), 1u);
}

}  // namespace
}  // namespace preflight::test
