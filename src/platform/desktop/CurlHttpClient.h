#pragma once
// HttpClient on libcurl's multi interface. Everything happens on the engine
// thread: pump() lets curl move every transfer forward and delivers the events
// that are ready; waitUntil() sleeps in curl's poll until a socket is ready or
// the deadline passes. One multi handle carries every request, so connections
// to the same host are kept and reused between requests.
//
// Events, all from pump():
//   "progress"  at most once per pump per request, when body bytes arrived;
//   "completed" the exchange finished, whatever the HTTP status;
//   "failed"    transport errors and time-outs (errorCode() is the CURLcode).
// HTTPS verifies the peer and the host name. Only http and https addresses are
// fetched, redirects included (up to 10 are followed).
#include <deque>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/desktop/CaTrust.h"
#include "platform/posix/RootBoundary.h"

namespace preflight {

class CurlHttpRequest;
class CurlTransfers;

class CurlHttpClient : public HttpClient {
 public:
  // clock turns waitUntil()'s deadline into a wait; it must be the loop's clock.
  explicit CurlHttpClient(Clock& clock);
  // Pending transfers end without events; requests still held elsewhere stay
  // safe to use and deliver nothing.
  ~CurlHttpClient() override;

  std::shared_ptr<HttpRequest> createRequest(const std::string& url, HttpMethod method,
                                             HttpCallback callback) override;
  bool offersUnzipToFile() const override { return true; }
  // Certificate authorities trusted beside the system's by requests started
  // from now on.
  void setTrust(CaTrust trust);
  // Bodies spooled and saved by requests created from now on resolve their
  // names within this boundary (PosixDirs::boundary()).
  void setBoundary(std::shared_ptr<const RootBoundary> boundary) { boundary_ = std::move(boundary); }
  // An exception from a callback leaves pump() at once; the events not yet
  // delivered stay queued for the next pump.
  void pump() override;
  // Returns at once while undelivered events wait. Never returns late by more
  // than the system's wake-up latency: the deadline is not rounded up.
  void waitUntil(double deadline) override;

 private:
  struct Pending {
    std::shared_ptr<CurlHttpRequest> request;
    const char* event;
    bool final;  // "completed" or "failed": nothing follows it
  };

  void collect();
  void deliver();
  // Waits less than a millisecond, or until a transfer's socket is ready.
  void waitFraction(double seconds);

  Clock& clock_;
  std::shared_ptr<CurlTransfers> transfers_;
  std::shared_ptr<const RootBoundary> boundary_;
  std::deque<Pending> pending_;
};

}  // namespace preflight
