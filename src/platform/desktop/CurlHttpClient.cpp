#include "platform/desktop/CurlHttpClient.h"

#include <poll.h>
#include <sys/select.h>

#include <climits>
#include <cmath>
#include <vector>

#include "platform/desktop/CurlHttpRequest.h"
#include "platform/desktop/CurlTransfers.h"

namespace preflight {

CurlHttpClient::CurlHttpClient(Clock& clock) : clock_(clock), transfers_(std::make_shared<CurlTransfers>()) {}

CurlHttpClient::~CurlHttpClient() = default;

std::shared_ptr<HttpRequest> CurlHttpClient::createRequest(const std::string& url, HttpMethod method,
                                                           HttpCallback callback) {
  auto request = std::make_shared<CurlHttpRequest>(transfers_, url, method, std::move(callback));
  request->setBoundary(boundary_);
  return request;
}

void CurlHttpClient::setTrust(CaTrust trust) {
  transfers_->setTrust(trust.empty() ? nullptr : std::make_shared<const CaTrust>(std::move(trust)));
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
  // curl's poll counts whole milliseconds. Rounding up would wake every timer
  // late by up to a millisecond, so the poll takes the whole milliseconds (it
  // may wake early; the loop then comes back here) and the last fraction is
  // waited in a poll of our own that counts nanoseconds.
  double ms = std::floor(seconds * 1000);
  if (ms >= 1) {
    int timeout = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    // Unlike curl_multi_wait, this sleeps the full time even with no transfers.
    curl_multi_poll(transfers_->multi(), nullptr, 0, timeout, nullptr);
    return;
  }
  waitFraction(seconds);
}

void CurlHttpClient::waitFraction(double seconds) {
  long curlMs = -1;
  curl_multi_timeout(transfers_->multi(), &curlMs);
  if (curlMs == 0) return;  // curl has work due now
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  int maxFd = -1;
  curl_multi_fdset(transfers_->multi(), &readable, &writable, &failed, &maxFd);
  std::vector<pollfd> fds;
  for (int fd = 0; fd <= maxFd; ++fd) {
    short events = 0;
    if (FD_ISSET(fd, &readable)) events |= POLLIN;
    if (FD_ISSET(fd, &writable)) events |= POLLOUT;
    if (FD_ISSET(fd, &failed)) events |= POLLPRI;
    if (events) fds.push_back({fd, events, 0});
  }
  timespec wait{0, static_cast<long>(seconds * 1e9)};
  ppoll(fds.data(), fds.size(), &wait, nullptr);
}

}  // namespace preflight
