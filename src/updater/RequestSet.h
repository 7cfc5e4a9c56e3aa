#pragma once
// The HTTP requests of one updater that are still held: a request is kept
// until its last event, and never released while its own callback runs, so
// the client never runs on a request that was destroyed under it. A request
// started from another's callback (the next file from the last one's end)
// releases every finished request not in a callback, so a long chain of them
// holds only the few in flight.
// The destructor cancels whatever is still in flight, so that no request calls
// back into an updater that is gone. Engine thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

namespace preflight {

class RequestSet {
 public:
  explicit RequestSet(HttpClient& http) : http_(http) {}
  RequestSet(const RequestSet&) = delete;
  RequestSet& operator=(const RequestSet&) = delete;
  ~RequestSet();

  // Creates, holds and starts a GET request; downloadTarget "" for none.
  // setup, when given, configures the request further before it starts.
  std::shared_ptr<HttpRequest> startRequest(const std::string& url, double timeout,
                                            const std::string& downloadTarget,
                                            std::function<void(const std::string&, HttpRequest&)> onEvent,
                                            const std::function<void(HttpRequest&)>& setup = {});
  // Cancels a request after its last event and lets it be released.
  void finishRequest(HttpRequest& request);

 private:
  void releaseFinished();

  struct LiveRequest {
    std::shared_ptr<HttpRequest> request;
    bool done = false;
  };
  HttpClient& http_;
  std::vector<LiveRequest> live_;
  std::vector<const HttpRequest*> inCallback_;  // innermost last
};

}  // namespace preflight
