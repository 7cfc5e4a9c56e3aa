#include "platform/desktop/CurlHttpClient.h"

#include <climits>
#include <cmath>

#include "platform/desktop/CurlHttpRequest.h"
#include "platform/desktop/CurlTransfers.h"

namespace preflight {

CurlHttpClient::CurlHttpClient(Clock& clock) : clock_(clock), transfers_(std::make_shared<CurlTransfers>()) {}

CurlHttpClient::~CurlHttpClient() = default;

std::shared_ptr<HttpRequest> CurlHttpClient::createRequest(const std::string& url, HttpMethod method,
                                                           HttpCallback callback) {
  return std::make_shared<CurlHttpRequest>(transfers_, url, method, std::move(callback));
}

void CurlHttpClient::pump() {
  collect();
  deliver();
}

void CurlHttpClient::collect() {
  for (auto& r : transfers_->takeRefused()) pending_.push_back({r, "failed", true});
  int running = 0;
  curl_multi_perform(transfers_->multi(), &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(transfers_->multi(), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURLcode result = msg->data.result;
    auto request = transfers_->remove(msg->easy_handle);
    if (!request) continue;
    if (request->takeProgress()) pending_.push_back({request, "progress", false});
    request->finish(result);
    pending_.push_back({request, result == CURLE_OK ? "completed" : "failed", true});
  }
  for (auto& request : transfers_->requests()) {
    if (request->takeProgress()) pending_.push_back({request, "progress", false});
  }
}

void CurlHttpClient::deliver() {
  // Callbacks start and cancel requests, so the queue is taken one event at a
  // time and every event is checked against a cancel made by an earlier one.
  while (!pending_.empty()) {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    if (p.request->cancelled()) continue;
    HttpCallback callback = p.request->callback();
    // No event follows a final one, so the callback (and whatever it holds,
    // often this very request) can go now.
    if (p.final) p.request->releaseCallback();
    if (callback) callback(p.event, *p.request);
  }
}

void CurlHttpClient::waitUntil(double deadline) {
  if (!pending_.empty() || transfers_->hasRefused()) return;
  double seconds = deadline - clock_.now();
  if (!(seconds > 0)) return;
  double ms = std::ceil(seconds * 1000);
  int timeout = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  // Unlike curl_multi_wait, this sleeps the full time even with no transfers.
  curl_multi_poll(transfers_->multi(), nullptr, 0, timeout, nullptr);
}

}  // namespace preflight
