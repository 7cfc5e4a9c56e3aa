/*
 * Owns GET requests from their creation until they are marked finished and none of their callbacks
 * is running. startRequest() sweeps out old ones, wraps the caller's handler so that inCallback_
 * records whose callback is active, then stores and starts the request. Nothing here judges which
 * event is the last, so the handler's owner has to call finishRequest(), which only cancels and
 * marks; the erasing waits for the next startRequest().
 */
#include "updater/RequestSet.h"

#include <algorithm>

namespace preflight {

RequestSet::~RequestSet() {
  // A request that outlived the updater must not call back into it.
  for (LiveRequest& live : live_) {
    if (!live.done) live.request->cancel();
  }
}

std::shared_ptr<HttpRequest> RequestSet::startRequest(
    const std::string& url, double timeout, const std::string& downloadTarget,
    std::function<void(const std::string&, HttpRequest&)> onEvent,
    const std::function<void(HttpRequest&)>& setup) {
  releaseFinished();
  auto callback = [this, onEvent = std::move(onEvent)](const std::string& event, HttpRequest& request) {
    // A request is not released while its own callback runs.
    struct InCallback {
      std::vector<const HttpRequest*>& stack;
      InCallback(std::vector<const HttpRequest*>& s, const HttpRequest& r) : stack(s) { stack.push_back(&r); }
      ~InCallback() { stack.pop_back(); }
    } in(inCallback_, request);
    onEvent(event, request);
  };
  auto request = http_.createRequest(url, HttpMethod::Get, std::move(callback));
  request->setTimeout(timeout);
  if (!downloadTarget.empty()) request->setDownloadTarget(downloadTarget);
  if (setup) setup(*request);
  // Stored before start(), so that finishRequest() finds the entry even if an event arrives during
  // start().
  live_.push_back({request, false});
  request->start();
  return request;
}

void RequestSet::finishRequest(HttpRequest& request) {
  request.cancel();
  for (LiveRequest& live : live_) {
    if (live.request.get() == &request) live.done = true;
  }
}

void RequestSet::releaseFinished() {
  std::erase_if(live_, [this](const LiveRequest& live) {
    return live.done &&
           std::find(inCallback_.begin(), inCallback_.end(), live.request.get()) == inCallback_.end();
  });
}

}  // namespace preflight
