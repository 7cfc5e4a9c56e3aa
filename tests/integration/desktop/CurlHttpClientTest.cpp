/*
 * Drives CurlHttpClient through real transfers against loopback servers, over plain HTTP with the
 * shared fixture and over HTTPS with a server made for each fetch. Events reach a request's
 * callback while the test pumps the client, so a test starts its requests, pumps until a final
 * "completed" or "failed" is recorded, and then reads status, error and body from the request. An
 * HTTP error such as 404 still completes; "failed" means the transfer itself did not run to its
 * end. The last tests cover which certificate authorities are trusted, first by whole TLS fetches
 * and then by the check CaTrust makes when a file is added.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "integration/desktop/HttpFixture.h"
#include "integration/desktop/SelfSignedCert.h"
#include "platform/Log.h"
#include "platform/desktop/CaTrust.h"

namespace preflight::testing {
namespace {

TEST_F(HttpTest, SmallBodyReportsProgressThenCompletes) {
  auto e = fetch("/hello");
  ASSERT_TRUE(finish(e));
  // At least one progress event has to come before the final one, even for a body of 11 bytes.
  ASSERT_GE(e.events->size(), 2u);
  EXPECT_EQ(e.events->back(), "completed");
  EXPECT_EQ(e.count("completed"), 1u);
  // Together with the single "completed" at the end, this leaves no room for any other kind of
  // event.
  EXPECT_EQ(e.count("progress"), e.events->size() - 1);
  EXPECT_EQ(e.request->statusCode(), 200);
  EXPECT_EQ(e.request->errorCode(), 0);
  EXPECT_EQ(e.request->body(), "hello world");
  EXPECT_EQ(e.request->bodyLength(), 11u);
}

// A 404 or a 304 is an answer, not a transport error: errorCode stays 0, so callers have to look
// at statusCode to tell them from success.
TEST_F(HttpTest, EveryStatusCompletesWithItsCode) {
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/status/404", 404, "not here"},
      {"/status/304", 304, ""},
      {"/redirect", 200, "hello world"},  // followed to /hello
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto e = fetch(c.path);
    ASSERT_TRUE(finish(e));
    EXPECT_EQ(e.events->back(), "completed");
    // After a redirect this is the status of the last answer, 200, not that of the redirect
    // itself.
    EXPECT_EQ(e.request->statusCode(), c.status);
    EXPECT_EQ(e.request->errorCode(), 0);
    EXPECT_EQ(e.request->body(), c.body);
  }
}

TEST_F(HttpTest, TransportFailuresFailWithTheirCurlCode) {
  // The server holds back its answer to /slow, so the 0.3 second limit runs out first.
  auto timedOut = fetch("/slow", HttpMethod::Get, [](HttpRequest& r) { r.setTimeout(0.3); });
  ASSERT_TRUE(finish(timedOut));
  // Comparing the whole list also shows that no progress was reported before the failure.
  EXPECT_EQ(*timedOut.events, std::vector<std::string>{"failed"});
  EXPECT_EQ(timedOut.request->errorCode(), CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(timedOut.request->errorMessage().empty());

  // Built by hand because fetch() only reaches the fixture's own server. The callback captures the
  // shared event list, not the Exchange.
  Exchange refused;
  auto events = refused.events;
  // With nobody listening on the port, loopback refuses the connection at once and no timeout is
  // involved.
  int port = unusedPort();
  refused.request =
      http_.createRequest("http://127.0.0.1:" + std::to_string(port) + "/", HttpMethod::Get,
                          [events](const std::string& ev, HttpRequest&) { events->push_back(ev); });
  refused.request->start();
  ASSERT_TRUE(finish(refused));
  EXPECT_EQ(*refused.events, std::vector<std::string>{"failed"});
  EXPECT_EQ(refused.request->errorCode(), CURLE_COULDNT_CONNECT);

  // Only the web: a file address is refused before anything is read.
  auto local = http_.createRequest("file:///etc/hostname", HttpMethod::Get,
                                   [events](const std::string& ev, HttpRequest&) { events->push_back(ev); });
  // The callback above writes to the same list as the refused request, whose "failed" would
  // otherwise satisfy the wait below before this request had ended.
  events->clear();
  local->start();
  ASSERT_TRUE(runUntil([&] { return !events->empty(); }));
  EXPECT_EQ(*events, std::vector<std::string>{"failed"});
  EXPECT_EQ(local->errorCode(), CURLE_UNSUPPORTED_PROTOCOL);
}

TEST_F(HttpTest, ACancelledRequestDeliversNothingMore) {
  auto inFlight = fetch("/slow");
  auto notStarted = http_.createRequest(server_.url("/hello"), HttpMethod::Get,
                                        [events = inFlight.events](const std::string& ev, HttpRequest&) {
                                          // Shares the list of the request in flight; the prefix
                                          // tells whose event it was if one slips through.
                                          events->push_back("not started: " + ev);
                                        });
  notStarted->cancel();
  // Starting after a cancel must do nothing: the request stays dead.
  notStarted->start();
  // The condition never holds, so this simply pumps for 0.2 seconds, giving /slow time to reach
  // the server before it is cancelled.
  ASSERT_FALSE(runUntil([] { return false; }, 0.2));
  inFlight.request->cancel();
  server_.release();
  // A control request after the cancel: once it is done, the server has long
  // answered the cancelled one too.
  auto control = fetch("/hello");
  ASSERT_TRUE(finish(control));
  // A little more pumping, in case a late event is still on its way.
  runUntil([] { return false; }, 0.2);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(inFlight.events->empty()) << inFlight.events->front();
}

TEST_F(HttpTest, ACancelFromACallbackStopsEventsAlreadyCollected) {
  // Both answers are on the socket before one pump reads them, so both final
  // events are queued together; whichever runs first cancels the other.
  std::vector<std::string> seen;
  std::shared_ptr<HttpRequest> a, b;
  // The other request is taken by reference: b is still null when a's callback is made, but is set
  // by the time that callback runs.
  auto make = [&](const std::string& name, std::shared_ptr<HttpRequest>& other) {
    return http_.createRequest(server_.url("/pair"), HttpMethod::Get,
                               [&, name](const std::string& ev, HttpRequest&) {
                                 seen.push_back(name + " " + ev);
                                 if (ev == "completed" && other) other->cancel();
                               });
  };
  a = make("a", b);
  b = make("b", a);
  a->start();
  b->start();
  // Both requests must be waiting at the server before it is released, or one could be answered
  // and read ahead of the other.
  ASSERT_TRUE(runUntil([&] { return pairArrived_ == 2; }));
  server_.release();
  // Sleeps without pumping, for about 5 seconds at most. A pump here could deliver the first
  // answer alone, and the test would no longer cover events that are already queued.
  for (int i = 0; i < 5000 && answered_ < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(answered_, 2);
  http_.pump();
  // Gives the cancelled request a chance to deliver its event wrongly.
  runUntil([] { return false; }, 0.3);
  int completed = 0;
  // Progress may be seen from both requests; only the final events are counted, each match adding
  // 1.
  for (auto& s : seen) completed += s.ends_with("completed");
  EXPECT_EQ(completed, 1);
}

TEST_F(HttpTest, PostSendsBodyAndHeaders) {
  // The callback holds its own request, as scripts do; the client lets go of it
  // after the final event, so nothing leaks.
  auto events = std::make_shared<std::vector<std::string>>();
  // Closes a circle: the holder owns the request, whose callback owns the holder. It is broken
  // only when the client releases its part after the final event.
  auto holder = std::make_shared<std::shared_ptr<HttpRequest>>();
  auto post =
      http_.createRequest(server_.url("/echo"), HttpMethod::Post,
                          [events, holder](const std::string& ev, HttpRequest&) { events->push_back(ev); });
  *holder = post;
  post->addHeader("X-Test: yes");
  post->addHeader("Content-Type: application/json");
  post->setBody(R"({"event":"launch"})");
  post->start();
  ASSERT_TRUE(runUntil([&] { return !events->empty() && events->back() == "completed"; }));
  EXPECT_EQ(post->statusCode(), 200);
  // The echo lists method, X-Test, Content-Type and body, separated by bars.
  EXPECT_EQ(post->body(), R"(POST|yes|application/json|{"event":"launch"})");
}

// Transfers run on handles kept from earlier ones: nothing a request set may
// reach the next one on the same handle, whether it completed, failed or was
// cancelled.
TEST_F(HttpTest, ARequestInheritsNothingFromTheOneBeforeIt) {
  // Sets one of each thing that could stay behind on a handle: a header, the accepted encoding and
  // a body.
  auto configure = [](HttpRequest& r) {
    r.addHeader("X-Test: yes");
    r.setAcceptEncoding(1);
    r.setBody("first");
  };
  for (const char* end : {"completed", "failed", "cancelled"}) {
    SCOPED_TRACE(end);
    auto first = fetch("/echo", HttpMethod::Post, [&](HttpRequest& r) {
      configure(r);
      // The echoed answer is longer than 3 bytes, so the limit makes the transfer fail partway.
      if (std::string(end) == "failed") r.setBodyLimit(3);
    });
    if (std::string(end) == "cancelled") {
      // No final event follows a cancel, so there is nothing to wait for.
      first.request->cancel();
    } else {
      ASSERT_TRUE(finish(first));
      EXPECT_EQ(first.events->back(), end);
    }
    auto next = fetch("/echo");
    ASSERT_TRUE(finish(next));
    EXPECT_EQ(next.events->back(), "completed");
    // A plain GET with the other three fields empty. A leftover header, body or method would show
    // here, and a leftover limit of 3 would already have made the request fail.
    EXPECT_EQ(next.request->body(), "GET|||");
  }
}

// The limit is inclusive: 11 bytes pass a limit of 11, while a limit of 10 fails and keeps "hello
// worl". The bytes kept are exactly as many as the limit allows, never a whole received chunk.
TEST_F(HttpTest, ABodyLimitEndsTheTransferAndKeepsTheFirstBytes) {
  struct Case {
    const char* path;
    std::size_t limit;
    const char* last;
    std::string body;
  } cases[] = {
      {"/hello", 11, "completed", "hello world"},  // exactly the limit
      {"/hello", 10, "failed", "hello worl"},
      {"/endless", 4096, "failed", std::string(4096, 'x')},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
    auto e = fetch(c.path, HttpMethod::Get, [&](HttpRequest& r) { r.setBodyLimit(c.limit); });
    ASSERT_TRUE(finish(e));
    EXPECT_EQ(e.events->back(), c.last);
    EXPECT_EQ(e.request->body(), c.body);
    // The status line came before the body, so it is known even when the body is cut off. A caller
    // cannot take 200 to mean that the body is complete.
    EXPECT_EQ(e.request->statusCode(), 200);
    if (std::string(c.last) == "failed") {
      EXPECT_EQ(e.request->errorCode(), HttpRequest::kBodyTooLongError);
      EXPECT_EQ(e.request->errorMessage(), "answer longer than " + std::to_string(c.limit) + " bytes");
    }
  }
}

TEST_F(HttpTest, AcceptEncodingOneDecodesWhatTheServerCompressed) {
  auto plain = fetch("/encoded");
  auto encoded = fetch("/encoded", HttpMethod::Get, [](HttpRequest& r) { r.setAcceptEncoding(1); });
  ASSERT_TRUE(finish(plain));
  ASSERT_TRUE(finish(encoded));
  // Without the setting the server is not asked to compress, and the text arrives as it is.
  EXPECT_EQ(plain.request->body(), plainText());
  EXPECT_EQ(encoded.request->body(), plainText());
  // The length counts decoded bytes, not those that travelled over the network.
  EXPECT_EQ(encoded.request->bodyLength(), plainText().size());
}

// Each request finishes before the next one starts, so its connection is idle and can be used
// again; requests running side by side could need more than one.
TEST_F(HttpTest, RequestsToOneHostShareAConnection) {
  for (int i = 0; i < 3; ++i) {
    auto e = fetch("/hello");
    ASSERT_TRUE(finish(e));
    EXPECT_EQ(e.request->statusCode(), 200);
  }
  EXPECT_EQ(server_.connectionsSeen(), 1u);
}

TEST_F(HttpTest, WaitUntilSleepsToTheDeadlineWithNothingToDo) {
  double start = clock_.now();
  http_.waitUntil(start + 0.15);
  // One millisecond less than the 0.15 asked for, to allow for timer rounding.
  EXPECT_GE(clock_.now() - start, 0.149);
  double past = clock_.now();
  http_.waitUntil(past - 1);  // a deadline already gone returns at once
  http_.pump();               // and pumping an idle client is harmless
}

// The request object is held by the test, so it survives the client that made it. Its methods must
// then be harmless, and its callback must stay silent.
TEST_F(HttpTest, RequestsOutliveTheirClient) {
  std::shared_ptr<HttpRequest> orphan;
  {
    CurlHttpClient other(clock_);
    orphan = other.createRequest(server_.url("/slow"), HttpMethod::Get, [](const std::string&, HttpRequest&) {
      ADD_FAILURE() << "event after the client";
    });
    orphan->start();
    // One pump lets the transfer begin, so the client is destroyed with work under way.
    other.pump();
  }
  orphan->cancel();
  orphan->start();
  // No answer ever arrived, so the status is still 0.
  EXPECT_EQ(orphan->statusCode(), 0);
}

TEST_F(HttpTest, EveryFailedRequestIsLoggedWithMethodAddressCauseTimeAndBytes) {
  std::vector<std::string> lines;
  // The sink refers to a local vector, so it has to be removed before the test can return.
  log::setSink([&](const std::string& line) { lines.push_back(line); });
  std::string dead = "http://127.0.0.1:" + std::to_string(unusedPort()) + "/x";
  auto ok = fetch("/hello");
  auto missing = fetch("/status/404");
  Exchange refused;
  refused.request = http_.createRequest(
      dead, HttpMethod::Post,
      [events = refused.events](const std::string& ev, HttpRequest&) { events->push_back(ev); });
  refused.request->start();
  bool done = runUntil([&] { return ok.finished() && missing.finished() && refused.finished(); });
  // Comes ahead of the ASSERT lines, which leave the test at once on failure and would otherwise
  // leave the log writing to a destroyed vector.
  log::setSink(nullptr);
  ASSERT_TRUE(done);
  // Of the three requests, /hello leaves no line. The 404 does, although its event is "completed".
  ASSERT_EQ(lines.size(), 2u) << "only the failures";
  // The two may end in either order; once sorted, the GET line comes before the POST line.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines[0].rfind("http: GET " + server_.url("/status/404") + ": HTTP 404 after ", 0), 0u)
      << lines[0];
  // The body "not here" is 8 characters long.
  EXPECT_NE(lines[0].find(" s, 8 bytes"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("http: POST " + dead + ": failed: ", 0), 0u) << lines[1];
  // Curl's code 7 is CURLE_COULDNT_CONNECT.
  EXPECT_NE(lines[1].find("(curl 7) after "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" s, 0 bytes"), std::string::npos) << lines[1];
}

// A loopback HTTPS server whose certificate is its own CA, which the system
// does not trust, and one GET of it through a client trusting what is given.
struct HttpsFetch {
  int errorCode = -1;
  std::vector<std::string> events;
  std::string body;
};

// Server and client exist for this one call, so no connection or trust carries over between
// fetches. If nothing final happens within 10 seconds the events come back empty, and the caller's
// comparison fails.
HttpsFetch fetchOverTls(const std::string& cert, const std::string& key, CaTrust trust) {
  LoopbackServer tls(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()), "https");
  tls.server().Get(
      "/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  SystemClock clock;
  CurlHttpClient http(clock);
  http.setTrust(std::move(trust));
  HttpsFetch fetch;
  auto request =
      http.createRequest(tls.url("/hello"), HttpMethod::Get, [&](const std::string& ev, HttpRequest&) {
        // Progress is left out so that the first event recorded is the final one; the loop below
        // stops as soon as the list is not empty.
        if (ev != "progress") fetch.events.push_back(ev);
      });
  request->start();
  double end = clock.now() + 10;
  while (fetch.events.empty() && clock.now() < end) {
    http.pump();
    http.waitUntil(clock.now() + 0.05);
  }
  fetch.errorCode = request->errorCode();
  // Read only after success, so a body never comes back beside a failure.
  if (fetch.events == std::vector<std::string>{"completed"}) fetch.body = request->body();
  return fetch;
}

TEST(CurlHttpsTest, AnUntrustedCertificateFailsTheRequest) {
  TempDir dir;
  writeSelfSignedCert(dir / "cert.pem", dir / "key.pem");
  // An empty CaTrust adds nothing, which leaves the system's authorities, and none of them signed
  // this certificate.
  HttpsFetch fetch = fetchOverTls(dir / "cert.pem", dir / "key.pem", CaTrust());
  EXPECT_EQ(fetch.events, std::vector<std::string>{"failed"});
  EXPECT_EQ(fetch.errorCode, CURLE_PEER_FAILED_VERIFICATION);
}

// Added trust is beside the system's: the studio's server is accepted, and the
// certificate is still checked (another CA's server stays refused).
TEST(CurlHttpsTest, AddedAuthoritiesAreTrustedAndOthersStayRefused) {
  TempDir dir;
  writeSelfSignedCert(dir / "cert.pem", dir / "key.pem");
  writeSelfSignedCert(dir / "other.pem", dir / "other-key.pem");
  // OpenSSL finds certificates in a folder by a file name made from a hash of the subject, so a
  // copy under its ordinary name would not be found.
  dir.put("certs/" + hashedCertName(dir / "cert.pem"), dir.read("cert.pem"));
  struct Case {
    const char* name;
    CaSource source;
    bool accepted;
  } cases[] = {
      {"a PEM file", {dir / "cert.pem", "--ca-file", false}, true},
      {"a hashed folder", {dir / "certs", "SSL_CERT_DIR", true}, true},
      {"another CA", {dir / "other.pem", "--ca-file", false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, because the fetch below takes it over by move.
    CaTrust trust;
    // Adding succeeds for the unrelated authority too: the file is valid, and the refusal comes
    // only when the server's certificate is checked against it.
    ASSERT_EQ(trust.add(c.source), std::nullopt);
    HttpsFetch fetch = fetchOverTls(dir / "cert.pem", dir / "key.pem", std::move(trust));
    if (c.accepted) {
      EXPECT_EQ(fetch.events, std::vector<std::string>{"completed"});
      EXPECT_EQ(fetch.body, "hi");
    } else {
      EXPECT_EQ(fetch.events, std::vector<std::string>{"failed"});
      EXPECT_EQ(fetch.errorCode, CURLE_PEER_FAILED_VERIFICATION);
    }
  }
}

// A CA file is checked at start for a certificate without decoding one: a
// PEM block by one of the names OpenSSL reads certificates under, holding one
// DER structure. Other blocks before it are passed over.
TEST(CaTrustTest, AFileIsAcceptedOnlyWhenItHoldsACertificateBlock) {
  TempDir dir;
  writeSelfSignedCert(dir / "cert.pem", dir / "key.pem");
  const std::string cert = dir.read("cert.pem");
  const std::string key = dir.read("key.pem");
  // Wraps any base64 text in PEM markers, so the name can be right while the content is not a
  // certificate.
  auto block = [](const std::string& name, const std::string& base64) {
    return "-----BEGIN " + name + "-----\n" + base64 + "\n-----END " + name + "-----\n";
  };
  // Turns BEGIN CERTIFICATE into BEGIN X509 CERTIFICATE, and the END line likewise. Both have to
  // change, since a PEM block must close under the name it opened with.
  std::string oldName = cert;
  for (const char* marker : {"BEGIN ", "END "}) {
    std::size_t at = oldName.find(marker);
    oldName.insert(at + std::strlen(marker), "X509 ");
  }
  struct Case {
    const char* name;
    std::string content;
    bool accepted;
  } cases[] = {
      {"a certificate", cert, true},
      {"a key, then a certificate", key + "text between\n" + cert, true},
      {"a certificate under the old name", oldName, true},
      {"a key alone", key, false},
      {"a certificate block of text, not DER", block("CERTIFICATE", "aGVsbG8gd29ybGQ="), false},
      {"a certificate block cut short", cert.substr(0, cert.size() / 2), false},
      {"no PEM at all", "not a certificate\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.put("ca.pem", c.content);
    CaTrust trust;
    // No value returned means the file was accepted; otherwise the text says why not.
    auto error = trust.add({dir / "ca.pem", "--ca-file", false});
    EXPECT_EQ(!error, c.accepted) << error.value_or("");
    if (!c.accepted) {
      EXPECT_NE(error.value_or("").find("holds no PEM certificate"), std::string::npos);
    }
    // A refused file must leave nothing behind in the trust.
    EXPECT_EQ(trust.empty(), !c.accepted);
  }
}

}  // namespace
}  // namespace preflight::testing
