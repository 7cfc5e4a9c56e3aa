/*
 * Serves fixed routes from a loopback server and drives the HTTP client under test against them.
 * The constructor adds the routes while the server thread already listens, so they are in place
 * before a test sends its first request. fetch() starts a request whose events collect in a shared
 * vector, and runUntil() pumps the client until a condition on those events or on the counters
 * holds. Handlers run on the server's threads, so the counters they share with the test are
 * atomic.
 */
#include "integration/desktop/HttpFixture.h"

#include <algorithm>

#include "codec/Compression.h"

namespace preflight::testing {

const std::string& bigBody() {
  static const std::string body = [] {
    std::string s(8 << 20, '\0');
    // i / 4096 shifts the alphabet by one letter per 4 KiB block, so misplaced data shows: byte
    // 4095 is 'n' (13 + 0), byte 4096 is 'p' (14 + 1), not 'o'.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (i % 26 + i / 4096) % 26);
    return s;
  }();
  return body;
}

std::string plainText() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "line " + std::to_string(i) + " of the plain text\n";
  return s;
}

namespace {

// Serves body with its full length announced but stops after cut bytes, so the
// client sees the connection close early.
void serveCutOff(httplib::Response& res, std::string body, std::size_t cut) {
  // The provider runs after the handler has returned, so it shares ownership of the body. cut must
  // not exceed the body's size.
  auto shared = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(shared->size(), "application/octet-stream",
                           [shared, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             // The first call sends the cut bytes; the next arrives with offset ==
                             // cut, and false makes httplib drop the connection short of the
                             // announced length.
                             if (offset >= cut) return false;
                             sink.write(shared->data() + offset, cut - offset);
                             return true;
                           });
}

}  // namespace

HttpTest::HttpTest() {
  auto& s = server_.server();
  // The logger runs once the response has been written.
  s.set_logger([this](const httplib::Request&, const httplib::Response&) { ++answered_; });
  s.Get("/pair", [this](const httplib::Request&, httplib::Response& res) {
    // Counted before hold(), so a test can see how many requests are in flight while none is
    // answered yet.
    ++pairArrived_;
    server_.hold();
    res.set_content("pair", "text/plain");
  });
  s.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
    // Requests that reuse a connection come from the same client port and count once in
    // connectionsSeen().
    server_.note(req);
    res.set_content("hello world", "text/plain");
  });
  s.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  s.Get("/status/304", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
  s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
  s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
    server_.hold();
    res.set_content("late", "text/plain");
  });
  s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    // Fields are joined by '|', and a missing header leaves its field empty: "POST||text/plain|hi"
    // has no X-Test.
    res.set_content(req.method + "|" + req.get_header_value("X-Test") + "|" +
                        req.get_header_value("Content-Type") + "|" + req.body,
                    "text/plain");
  });
  s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + "|" + req.get_header_value("X-Test") + "|" +
                        req.get_header_value("Accept-Encoding") + "|" + req.body,
                    "text/plain");
  });
  s.Get("/encoded", [](const httplib::Request& req, httplib::Response& res) {
    std::string accepted = req.get_header_value("Accept-Encoding");
    res.set_header("X-Accepted", accepted.empty() ? "none" : accepted);
    if (accepted.find("deflate") != std::string::npos) {
      res.set_header("Content-Encoding", "deflate");
      res.set_content(deflateWhole(plainText()), "text/plain");
    } else {
      res.set_content(plainText(), "text/plain");
    }
  });
  s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(bigBody().size(), "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               // length is what remains of the body, so a full download takes 128
                               // calls of 64 KiB.
                               sink.write(bigBody().data() + offset, std::min<std::size_t>(length, 64 << 10));
                               return true;
                             });
  });
  s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    serveCutOff(res, bigBody().substr(0, 200000), 100000);
  });
  s.Get("/zlib", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(deflateWhole(plainText()), "application/octet-stream");
  });
  s.Get("/zlib-cut", [](const httplib::Request&, httplib::Response& res) {
    std::string z = deflateWhole(plainText());
    // The HTTP response is complete, with a length that fits the half stream; only inflating it
    // reveals the cut.
    res.set_content(z.substr(0, z.size() / 2), "application/octet-stream");
  });
  s.Get("/zlib-cut-transfer", [](const httplib::Request&, httplib::Response& res) {
    std::string z = deflateWhole(plainText());
    // Taken before the move below, which may leave z empty.
    std::size_t half = z.size() / 2;
    serveCutOff(res, std::move(z), half);
  });
  // Never ends on its own: 64 KiB chunks until the client goes away.
  s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      static const std::string chunk(64 << 10, 'x');
      // write() returns false once the client is gone, and passing that on ends the response.
      return sink.write(chunk.data(), chunk.size());
    });
  });
  s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
}

Exchange HttpTest::fetch(const std::string& path, HttpMethod method,
                         const std::function<void(HttpRequest&)>& setup) {
  Exchange e;
  // The callback holds the vector itself, not e, so events still reach the caller's Exchange after
  // e has been returned or copied.
  auto events = e.events;
  e.request =
      http_.createRequest(server_.url(path), method,
                          [events](const std::string& event, HttpRequest&) { events->push_back(event); });
  if (setup) setup(*e.request);
  e.request->start();
  return e;
}

bool HttpTest::runUntil(const std::function<bool()>& done, double boundSeconds) {
  double end = clock_.now() + boundSeconds;
  for (;;) {
    // Pumping comes before the check, and the check before the deadline, so a result that arrives
    // in the last turn still counts.
    http_.pump();
    if (done()) return true;
    if (clock_.now() > end) return false;
    // Waits are capped at 50 ms because done() may depend on counters the server's threads change,
    // which need not wake the client.
    http_.waitUntil(clock_.now() + 0.05);
  }
}

}  // namespace preflight::testing
