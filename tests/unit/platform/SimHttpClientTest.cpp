/*
 * Drives the simulated HTTP client on a simulated clock: routes are scripted with answers,
 * requests are started, and their events are delivered by pump(). The fixture's callback notes
 * each event with the clock time and the request's state in one shared list, which the tests then
 * compare. waitUntil() moves the clock but delivers nothing, so code that waits for an answer has
 * to alternate the two calls, as the fixture's loop does.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codec/Compression.h"
#include "platform/sim/SimHttpClient.h"

namespace preflight::sim {
namespace {

// Snapshot of one event, copied inside the callback so that later changes to the request cannot
// alter what the test compares.
struct Seen {
  std::string event;
  double at;
  int status;
  int error;
  std::string body;
};

class SimHttpClientTest : public ::testing::Test {
 protected:
  // A time-out of 0 means no limit. The callback captures the fixture, and the returned pointer
  // may be ignored because a started request runs on without it.
  std::shared_ptr<HttpRequest> get(const std::string& url, double timeout = 0) {
    auto r = http.createRequest(url, HttpMethod::Get, [this](const std::string& e, HttpRequest& req) {
      seen.push_back({e, clock.now(), req.statusCode(), req.errorCode(), req.body()});
    });
    r->setTimeout(timeout);
    r->start();
    return r;
  }
  // The main loop in miniature: wait for the next event or the deadline, deliver.
  void runUntil(double deadline) {
    // Each round moves the clock to the next due event or to the deadline, so the loop ends once
    // the deadline is reached. The pump() after it also serves a call made when the clock is
    // already there and the loop body never runs.
    while (clock.now() < deadline) {
      http.waitUntil(deadline);
      http.pump();
    }
    http.pump();
  }

  // Declared before the client, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  SimClock clock;
  SimHttpClient http{clock};
  std::vector<Seen> seen;
};

TEST_F(SimHttpClientTest, QueuedAnswersAreConsumedThenTheStandingOneServes) {
  // A queued answer serves one request. The first request takes the 404, and the two after it fall
  // through to the standing answer.
  http.on("http://h/a").queue(SimHttpAnswer::withStatus(404, "gone")).always(SimHttpAnswer::ok("fine"));
  get("http://h/a");
  get("http://h/a");
  get("http://h/a");
  EXPECT_TRUE(seen.empty()) << "events come from pump() only";
  http.pump();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].status, 404);
  EXPECT_EQ(seen[0].body, "gone");
  EXPECT_EQ(seen[1].body, "fine");
  EXPECT_EQ(seen[2].body, "fine");
}

TEST_F(SimHttpClientTest, RoutesByExactAddressBeforePrefixAndPredicate) {
  http.onPrefix("http://h/").always(SimHttpAnswer::ok("prefix"));
  http.onMatch([](const std::string& u) { return u.ends_with(".zip"); }).always(SimHttpAnswer::ok("zip"));
  // Registered last but tried first. Its single answer serves the first request for this address,
  // so the second one reaches the prefix route. The address on "nowhere" matches no route and
  // fails.
  http.on("http://h/x").queue(SimHttpAnswer::ok("exact"));
  for (const char* u : {"http://h/x", "http://h/x", "http://other/a.zip", "http://nowhere/"}) get(u);
  http.pump();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].body, "exact");
  EXPECT_EQ(seen[1].body, "prefix") << "an exhausted exact route passes the request on";
  EXPECT_EQ(seen[2].body, "zip");
  EXPECT_EQ(seen[3].event, "failed");
  EXPECT_EQ(seen[3].error, SimHttpClient::kNoAnswerError);
}

TEST_F(SimHttpClientTest, EventsAreSpreadOverTheAnswerTimeInDueOrder) {
  // Three progress events split the answer time of 4 into four equal steps: progress at 1, 2 and
  // 3, completion at 4. The failure of the other request at 1.5 has to land between the first two.
  http.on("http://h/slow").queue(SimHttpAnswer::ok("s", 4).withProgress(3));
  http.on("http://h/fast").queue(SimHttpAnswer::failure(6, 1.5));
  get("http://h/slow");
  get("http://h/fast");
  runUntil(10);
  std::vector<std::pair<std::string, double>> got;
  for (auto& s : seen) got.emplace_back(s.event, s.at);
  std::vector<std::pair<std::string, double>> want{
      {"progress", 1}, {"failed", 1.5}, {"progress", 2}, {"progress", 3}, {"completed", 4}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(seen[1].error, 6);
  EXPECT_EQ(http.requests()[0].finished, true);
}

TEST_F(SimHttpClientTest, WaitUntilStopsAtTheNextDueEventOrTheDeadline) {
  http.on("http://h/a").queue(SimHttpAnswer::ok("", 3));
  get("http://h/a");
  // The answer is due at 3, so the clock stops there and not at 10. Once it is delivered nothing
  // is due, and the second wait runs to its deadline.
  http.waitUntil(10);
  EXPECT_EQ(clock.now(), 3);
  http.pump();
  http.waitUntil(10);
  EXPECT_EQ(clock.now(), 10);
}

// The limit counts from the start of the request. At the very moment it is reached a completion
// still counts, but a progress event does not: an answer due at 30 completes, while the slow
// answer, with progress at 10, 20 and 30, loses its third event to the failure.
TEST_F(SimHttpClientTest, TimeOutFailsAtStartPlusTimeOut) {
  struct Case {
    const char* name;
    SimHttpAnswer answer;
    double timeout;
    std::vector<std::string> events;
    double lastAt;
  };
  std::vector<Case> cases{
      {"never answers", SimHttpAnswer::silent(), 30, {"failed"}, 32},
      {"too slow, progress before the limit kept",
       SimHttpAnswer::ok("x", 40).withProgress(3),
       30,
       {"progress", "progress", "failed"},
       32},
      {"just in time", SimHttpAnswer::ok("x", 30), 30, {"completed"}, 32},
      {"no time-out set", SimHttpAnswer::ok("x", 500), 0, {"completed"}, 502},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    // The clock runs on from case to case, so starts are never at zero and times are compared
    // relative to t0. The table's lastAt includes these 2 units, which the comparison takes off
    // again: 32 stands for 30 after the start.
    clock.advanceBy(2);
    double t0 = clock.now();
    http.on("http://h/t").queue(c.answer);
    get("http://h/t", c.timeout);
    // Has to lie beyond the longest answer in the table, which takes 500.
    runUntil(t0 + 1000);
    std::vector<std::string> events;
    for (auto& s : seen) events.push_back(s.event);
    EXPECT_EQ(events, c.events);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().at - t0, c.lastAt - 2);
    if (c.events.back() == "failed") {
      EXPECT_EQ(seen.back().error, SimHttpClient::kTimeoutError);
      EXPECT_EQ(seen.back().status, 0);
    }
  }
}

TEST_F(SimHttpClientTest, CancelledRequestDeliversNothingMore) {
  http.on("http://h/a").always(SimHttpAnswer::ok("x", 2).withProgress(2));
  auto a = http.createRequest("http://h/a", HttpMethod::Get, [&](const std::string& e, HttpRequest& r) {
    seen.push_back({e, clock.now(), 0, 0, ""});
    // Two progress events and a completion were scheduled; after this call the remaining two must
    // not arrive.
    r.cancel();  // from inside its own callback
  });
  a->start();
  auto b = get("http://h/a");
  b->cancel();  // before any event
  // A cancelled request leaves the in-flight count at once, without waiting for a pump().
  EXPECT_EQ(http.inFlight(), 1);
  runUntil(10);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "progress");
  EXPECT_TRUE(http.requests()[0].cancelled);
  // Cancelled and finished are separate marks: a cancelled request is never recorded as finished.
  EXPECT_FALSE(http.requests()[0].finished);
  EXPECT_TRUE(http.requests()[1].cancelled);
  EXPECT_EQ(http.inFlight(), 0);
  EXPECT_FALSE(http.nextDue());
}

TEST_F(SimHttpClientTest, RecordsEveryRequestAndThePeakInFlight) {
  http.onPrefix("http://h/").always(SimHttpAnswer::ok("", 1));
  clock.advanceTo(5);
  // A request may have no callback at all; its record is still kept up to the end.
  auto p = http.createRequest("http://h/report", HttpMethod::Post, nullptr);
  p->addHeader("A: 1");
  p->addHeader("B: 2");
  p->setBody("{}");
  p->setAcceptEncoding(1);
  p->setDownloadTarget("/tmp/x");
  p->setTimeout(12);
  p->start();
  p.reset();  // a dropped request still runs to its end
  for (int i = 0; i < 4; ++i) get("http://h/f" + std::to_string(i));
  // The report and the four files overlap: 1 + 4 = 5. The peak is a high-water mark, while the
  // current count falls back to 0.
  EXPECT_EQ(http.peakInFlight(), 5);
  runUntil(20);
  EXPECT_EQ(http.inFlight(), 0);
  ASSERT_EQ(http.requests().size(), 5u);
  const SimHttpRecord& r = http.requests()[0];
  EXPECT_EQ(r.method, HttpMethod::Post);
  EXPECT_EQ(r.url, "http://h/report");
  EXPECT_EQ(r.headers, (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_EQ(r.body, "{}");
  EXPECT_EQ(r.acceptEncoding, 1);
  EXPECT_EQ(r.downloadTarget, "/tmp/x");
  EXPECT_EQ(r.timeout, 12);
  EXPECT_EQ(r.startTime, 5);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(http.requestsTo("http://h/f2").size(), 1u);
}

TEST_F(SimHttpClientTest, RequestStartedFromACallbackAnswersOnALaterPump) {
  http.on("http://h/a").always(SimHttpAnswer::ok("x"));
  std::shared_ptr<HttpRequest> again;
  auto first = http.createRequest("http://h/a", HttpMethod::Get, [&](const std::string& e, HttpRequest&) {
    seen.push_back({e, clock.now(), 0, 0, ""});
    // This answer is due immediately too, yet the running pump() leaves it for the next one. A
    // callback that starts a new request with no delay therefore cannot keep a single pump() going
    // forever.
    again = get("http://h/a");
  });
  first->start();
  http.pump();
  EXPECT_EQ(seen.size(), 1u);
  http.pump();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SimHttpClientTest, SavesAndInflatesBodiesIntoRealFiles) {
  // The process id in the name keeps test processes running side by side out of each other's
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("pf-simhttp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  http.on("http://h/raw").queue(SimHttpAnswer::ok("raw bytes"));
  http.on("http://h/z").queue(SimHttpAnswer::ok(deflateWhole("inflated text")));
  http.on("http://h/bad").queue(SimHttpAnswer::ok("not zlib"));
  auto raw = get("http://h/raw");
  auto z = get("http://h/z");
  auto bad = get("http://h/bad");
  http.pump();
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(raw->saveBodyToFile(dir / "raw.bin"), 9);
  EXPECT_EQ(read(dir / "raw.bin"), "raw bytes");
  // The result is the number of bytes written after inflating, 13 for "inflated text", not the
  // compressed size.
  EXPECT_EQ(z->unzipBodyToFile(dir / "z.txt"), 13);
  EXPECT_EQ(read(dir / "z.txt"), "inflated text");
  // Zero or less reports failure, and no partial target file may remain.
  EXPECT_LE(bad->unzipBodyToFile(dir / "bad.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
  EXPECT_LE(raw->saveBodyToFile(dir / "missing" / "raw.bin"), 0);
  // Counts raw.bin and z.txt; anything more would be a leftover of the failed calls.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "no temporary left behind";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace preflight::sim
