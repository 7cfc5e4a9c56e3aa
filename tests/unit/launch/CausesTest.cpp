// The cause line beside each alert raised on a failure: the stage, the
// address of the failed request and what went wrong with it.
#include "LaunchFixture.h"
#include "platform/Causes.h"

namespace preflight::test {
namespace {

// '*' in the pattern stands for any text (the launch's second, the reader's words).
bool globMatch(const std::string& text, const std::string& pattern) {
  // Here at is the first character of the text not yet matched, and from is where the next piece
  // of the pattern begins.
  std::size_t at = 0, from = 0;
  bool anchored = true;
  for (;;) {
    std::size_t star = pattern.find('*', from);
    std::string piece = pattern.substr(from, star == std::string::npos ? std::string::npos : star - from);
    if (star == std::string::npos) {
      // The last piece has to end the text. The size check comes first so that the tail cannot
      // reuse matched characters: "ab" against "ab*b" has at = 2 and needs three characters, so it
      // fails. It also keeps the subtraction below from wrapping when the text is shorter than the
      // piece.
      return text.size() >= at + piece.size() &&
             text.compare(text.size() - piece.size(), piece.size(), piece) == 0 &&
             (!anchored || text.size() == at + piece.size());
    }
    // Before the first star the piece must stand right at the start of the text. After a star the
    // leftmost hit is taken, which leaves the most text for the pieces that follow.
    std::size_t found = anchored ? (text.compare(at, piece.size(), piece) == 0 ? at : std::string::npos)
                                 : text.find(piece, at);
    if (found == std::string::npos) return false;
    at = found + piece.size();
    from = star + 1;
    anchored = false;
  }
}

// A request that fails before any HTTP status. The cases that use it expect this message word for
// word at the end of their cause line.
sim::SimHttpAnswer refused() {
  sim::SimHttpAnswer a = sim::SimHttpAnswer::failure(7);
  a.errorMessage = "Failed to connect to 127.0.0.1 port 8701: Connection refused";
  return a;
}

// One way for a launch to fail. serve runs on the fixture before launch(), so it may set routes
// and device state but cannot reach the process, which does not exist yet.
struct FailureCase {
  // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::function<void(LaunchFixture&)> serve;
  const char* alertTitle;
  std::string cause;  // the whole line, '*' for a part that varies
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CausesTest : public LaunchFixture, public ::testing::WithParamInterface<FailureCase> {
 protected:
  CausesTest() {
    // The alert count is taken while the line arrives, which is what lets the test check the order
    // of line and alert afterwards.
    causes::setSink([this](const std::string& line) { lines.push_back({line, sim.device.alerts().size()}); });
  }
  // The sink captures this, so it has to go before lines and the base fixture are destroyed.
  ~CausesTest() override { causes::setSink(nullptr); }

  struct Line {
    std::string text;
    std::size_t alertsBefore;  // alerts already shown when the line came
  };
  std::vector<Line> lines;
};

TEST_P(CausesTest, EachFailureAlertComesWithOneLineNamingTheLastFailedRequest) {
  // The servers must be set up before launch(). The 120 seconds pass on the sim's clock and leave
  // time for repeated attempts to run out before the alert.
  GetParam().serve(*this);
  launch();
  runFor(120);
  ASSERT_NE(pendingAlert(), nullptr);
  EXPECT_EQ(pendingAlert()->title, GetParam().alertTitle);
  // ASSERT, because lines[0] is read next. Two hosts fail in the area-list cases and one line is
  // still expected, so a line per failed attempt would break this.
  ASSERT_EQ(lines.size(), 1u) << "one line per alert";
  EXPECT_EQ(lines[0].alertsBefore, 0u) << "the line comes before the alert is shown";
  EXPECT_TRUE(globMatch(lines[0].text, GetParam().cause))
      << lines[0].text << "\n  expected " << GetParam().cause;
}

// Names the first host although both fail in these cases: the last failed attempt is expected
// there. The star covers the time in the query.
const std::string kAreaList = std::string(kHost1) + "/arealist_org.preflight.sample_1.2.0.xml?_t=*";
// Used both to set the failing route and to build the expected line, so the two cannot drift
// apart.
const std::string kManifest = std::string(kMirror) + "/" + kResVersion + "/md5en_US.zip";
// This file is in the release but not in the package, so an update has to download it.
const std::string kFile = std::string(kMirror) + "/" + kResVersion + "/image/flag.png";

// The cases follow the stages of a launch: area list, manifest, download. The offline case comes
// last and its line carries no address, since the launch stops before it sends a request.
INSTANTIATE_TEST_SUITE_P(
    Failures, CausesTest,
    ::testing::Values(
        FailureCase{
            "AreaListRefused",
            [](LaunchFixture& f) {
              // Both hosts get the same refusal, so the expected message does not depend on which
              // of them is asked last.
              for (const char* h : {kHost1, kHost2}) f.areaListRoute(h).always(refused());
            },
            "Connection to the server is interrupted.",
            "area list: " + kAreaList + ": Failed to connect to 127.0.0.1 port 8701: Connection refused"},
        FailureCase{"AreaList404",
                    [](LaunchFixture& f) {
                      for (const char* h : {kHost1, kHost2})
                        f.areaListRoute(h).always(sim::SimHttpAnswer::withStatus(404));
                    },
                    "Connection to the server is interrupted.", "area list: " + kAreaList + ": HTTP 404"},
        FailureCase{"AreaListThatDoesNotParse",
                    [](LaunchFixture& f) { f.serveAreaList("<areas><a></areas>"); },
                    "Connection to the server is interrupted.",
                    "area list: " + kAreaList + ": the document does not parse: *"},
        FailureCase{"AreaListWithoutAreas", [](LaunchFixture& f) { f.serveAreaList("<news/>"); },
                    "Connection to the server is interrupted.",
                    "area list: " + kAreaList + ": the document has no areas element*"},
        FailureCase{"EveryManifestMirror500",
                    [](LaunchFixture& f) {
                      // A good area list is needed here, or the launch would already stop at the
                      // stage before the manifest.
                      f.serveAreaList(areaList());
                      f.sim.http.on(kManifest).always(sim::SimHttpAnswer::withStatus(500));
                    },
                    "Update Info", "manifest: " + kManifest + ": HTTP 500"},
        FailureCase{"ManifestThatIsNoZlibStream",
                    [](LaunchFixture& f) {
                      f.serveAreaList(areaList());
                      // The request itself succeeds, so the failure has to come from unpacking the
                      // body and not from the transport.
                      f.sim.http.on(kManifest).always(sim::SimHttpAnswer::ok("plain text"));
                    },
                    "Update Info", "manifest: " + kManifest + ": the manifest is not a zlib stream"},
        FailureCase{"FileThatKeepsFailing",
                    [](LaunchFixture& f) {
                      f.serveAreaList(areaList());
                      // Publishing supplies a valid manifest, which brings the launch to the
                      // download stage. The route for one file is then made to fail.
                      f.publish(kReleaseFiles);
                      f.sim.http.on(kFile).always(refused());
                    },
                    "Update Info",
                    "download: " + kFile + ": Failed to connect to 127.0.0.1 port 8701: Connection refused"},
        FailureCase{"Offline", [](LaunchFixture& f) { f.sim.network.setInternet(false); },
                    "Connection to the server is interrupted.",
                    "network: the device has no internet connection"}),
    [](const auto& p) { return std::string(p.param.name); });

using NoFailureTest = LaunchFixture;

TEST_F(NoFailureTest, AnAlertThatIsNoFailureComesWithoutACauseLine) {
  std::vector<std::string> lines;
  // The sink refers to a local vector and therefore must not outlive this test body.
  causes::setSink([&](const std::string& line) { lines.push_back(line); });
  // With this status the launch stops at a question whose title is the same as that of the
  // manifest and download failures, so the title alone cannot tell them apart.
  sim.network.setConnectionStatus(0);
  serveAreaList(areaList());
  publish(kReleaseFiles);
  launch();
  runFor(10);
  // Cleared before the first ASSERT, because a failing ASSERT returns at once and would leave the
  // sink with a dangling reference.
  causes::setSink(nullptr);
  ASSERT_NE(pendingAlert(), nullptr);
  EXPECT_EQ(pendingAlert()->title, "Update Info") << "the mobile-data question";
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // vector.
  EXPECT_TRUE(lines.empty()) << lines.front();
}

}  // namespace
}  // namespace preflight::test
