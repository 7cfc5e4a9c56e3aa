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
    // Requests are released only outside their own callbacks, so the client
    // never runs on a request that was destroyed under it.
    struct Depth {
      int& d;
      explicit Depth(int& depth) : d(depth) { ++d; }
      ~Depth() { --d; }
    } depth(callbackDepth_);
    onEvent(event, request);
  };
  auto request = http_.createRequest(url, HttpMethod::Get, std::move(callback));
  request->setTimeout(timeout);
  if (!downloadTarget.empty()) request->setDownloadTarget(downloadTarget);
  if (setup) setup(*request);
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
  if (callbackDepth_ > 0) return;
  std::erase_if(live_, [](const LiveRequest& live) { return live.done; });
}

}  // namespace preflight
