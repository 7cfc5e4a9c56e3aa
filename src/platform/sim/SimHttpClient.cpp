/*
 * Plays scripted answers to HTTP requests on a virtual clock and records each request that is
 * started. Starting one picks its whole answer and turns it into dated events in pending_; pump()
 * later hands the due ones to the callback, and the last one ends the request through finish().
 * pending_ holds strong references, so a request its owner dropped still runs to its end, while
 * made_ holds weak ones for the destructor. waitUntil() moves the clock but delivers nothing, so a
 * caller has to follow it with pump().
 */
#include "platform/sim/SimHttpClient.h"

#include <algorithm>

#include "platform/sim/SimHttpRequest.h"

namespace preflight::sim {

SimHttpAnswer SimHttpAnswer::ok(std::string body, double seconds) {
  SimHttpAnswer a;
  a.body = std::move(body);
  a.seconds = seconds;
  return a;
}

SimHttpAnswer SimHttpAnswer::withStatus(int status, std::string body, double seconds) {
  SimHttpAnswer a = ok(std::move(body), seconds);
  a.status = status;
  return a;
}

SimHttpAnswer SimHttpAnswer::failure(int errorCode, double seconds) {
  SimHttpAnswer a;
  a.status = 0;
  a.events = {"failed"};
  a.errorCode = errorCode;
  a.errorMessage = "transfer failed";
  a.seconds = seconds;
  return a;
}

// With no events, start() queues at most a time-out entry; without a time-out the request stays in
// flight until it is cancelled.
SimHttpAnswer SimHttpAnswer::silent() {
  SimHttpAnswer a;
  a.status = 0;
  a.events.clear();
  return a;
}

// The status stays 200 and the body holds the received bytes, so only the error fields and the
// final "failed" mark the transfer as broken.
SimHttpAnswer SimHttpAnswer::cutOff(std::string bodyReceived, double seconds) {
  SimHttpAnswer a = ok(std::move(bodyReceived), seconds);
  a.events = {"progress", "failed"};
  a.errorCode = SimHttpClient::kCutOffError;
  a.errorMessage = "transfer closed with bytes remaining to read";
  return a;
}

SimHttpAnswer& SimHttpAnswer::withHeader(std::string name, std::string value) {
  headers.add(std::move(name), std::move(value));
  return *this;
}

SimHttpAnswer& SimHttpAnswer::withProgress(int n) {
  // Inserted in front, so the final event stays last and still falls due at the end of `seconds`.
  // A negative n counts as 0.
  events.insert(events.begin(), static_cast<std::size_t>(std::max(n, 0)), "progress");
  return *this;
}

SimHttpRoute& SimHttpRoute::queue(SimHttpAnswer answer) {
  queue_.push_back(std::move(answer));
  return *this;
}

SimHttpRoute& SimHttpRoute::always(SimHttpAnswer answer) {
  standing_ = std::move(answer);
  return *this;
}

// queue(A).queue(B).always(C) gives A, B, C, C and so on: queued answers are used up, the standing
// one is copied. The result is empty when the route has neither, which sends answerFor() on to the
// next route.
std::optional<SimHttpAnswer> SimHttpRoute::take() {
  if (!queue_.empty()) {
    SimHttpAnswer a = std::move(queue_.front());
    queue_.pop_front();
    return a;
  }
  return standing_;
}

SimHttpClient::~SimHttpClient() {
  // Requests may outlive the client and may hold themselves through their own
  // callbacks; cutting both links ends such cycles.
  for (auto& weak : made_) {
    if (auto r = weak.lock()) {
      // Without client_, a later start() does nothing and a later cancel() only drops the
      // callback. The locked r keeps the request alive while its callback, perhaps the holder of
      // the last other reference, is destroyed.
      r->client_ = nullptr;
      r->callback_ = nullptr;
      r->active_ = false;
    }
  }
  pending_.clear();
}

SimHttpRoute& SimHttpClient::on(const std::string& url) {
  SimHttpRoute& route = exact_[url];
  if (!route.matches_) route.matches_ = [url](const std::string& u) { return u == url; };
  return route;
}

SimHttpRoute& SimHttpClient::onPrefix(const std::string& prefix) {
  // An address shorter than the prefix compares unequal; an empty prefix matches every address.
  return onMatch([prefix](const std::string& u) { return u.compare(0, prefix.size(), prefix) == 0; });
}

SimHttpRoute& SimHttpClient::onMatch(std::function<bool(const std::string& url)> predicate) {
  patterns_.emplace_back();
  patterns_.back().matches_ = std::move(predicate);
  return patterns_.back();
}

std::vector<SimHttpRecord> SimHttpClient::requestsTo(const std::string& url) const {
  std::vector<SimHttpRecord> out;
  std::copy_if(records_.begin(), records_.end(), std::back_inserter(out),
               [&](const SimHttpRecord& r) { return r.url == url; });
  return out;
}

std::optional<double> SimHttpClient::nextDue() const {
  std::optional<double> best;
  for (const Pending& p : pending_) {
    if (p.request->active_ && (!best || p.due < *best)) best = p.due;
  }
  return best;
}

std::shared_ptr<HttpRequest> SimHttpClient::createRequest(const std::string& url, HttpMethod method,
                                                          HttpCallback callback) {
  auto r = std::make_shared<SimHttpRequest>(*this, url, method, std::move(callback));
  // Dead entries are swept out only when the size is a multiple of 64, which keeps the list from
  // growing with every request ever made without scanning it on each call.
  if (made_.size() >= 64 && made_.size() % 64 == 0) {
    std::erase_if(made_, [](const std::weak_ptr<SimHttpRequest>& w) { return w.expired(); });
  }
  made_.push_back(r);
  return r;
}

SimHttpAnswer SimHttpClient::answerFor(const std::string& url) {
  if (auto it = exact_.find(url); it != exact_.end()) {
    // An exact route that has run dry does not end the search; the pattern routes are still tried.
    if (auto a = it->second.take()) return *a;
  }
  for (SimHttpRoute& route : patterns_) {
    if (!route.matches_(url)) continue;
    if (auto a = route.take()) return *a;
  }
  SimHttpAnswer none = SimHttpAnswer::failure(kNoAnswerError);
  none.errorMessage = "no answer for " + url;
  return none;
}

void SimHttpClient::start(const std::shared_ptr<SimHttpRequest>& request) {
  SimHttpRequest& r = *request;
  const double t0 = clock_.now();
  r.record_ = records_.size();
  records_.push_back(SimHttpRecord{r.method_, r.url_, r.headers_, r.requestBody_, r.timeout_,
                                   r.acceptEncoding_, r.downloadTarget_, r.bodyLimit_, t0, false, false});
  // Chosen now, not at delivery, so routes changed later do not affect a request already started.
  r.answer_ = answerFor(r.url_);
  if (r.bodyLimit_ > 0 && r.answer_.body.size() > r.bodyLimit_) {
    // As the real client does: the first bytes are kept, the transfer fails.
    SimHttpAnswer& a = r.answer_;
    a.body.resize(r.bodyLimit_);
    a.events = {"failed"};
    a.errorCode = HttpRequest::kBodyTooLongError;
    a.errorMessage = "answer longer than " + std::to_string(r.bodyLimit_) + " bytes";
  }
  r.active_ = true;
  peakInFlight_ = std::max(peakInFlight_, ++inFlight_);

  const SimHttpAnswer& a = r.answer_;
  const std::size_t n = a.events.size();
  // An answer that takes exactly the time-out still completes, and a time-out of 0 means none.
  const bool timesOut = r.timeout_ > 0 && (n == 0 || a.seconds > r.timeout_);
  for (std::size_t i = 0; i < n; ++i) {
    // Four events over 8 seconds fall due at t0 + 2, 4, 6 and 8. With a time-out of 5 the loop
    // stops at the third, leaving those at 2 and 4, and the "failed" added at 5 is the one marked
    // last.
    double due = t0 + a.seconds * static_cast<double>(i + 1) / static_cast<double>(n);
    if (timesOut && due >= t0 + r.timeout_) break;
    pending_.push_back(Pending{due, seq_++, a.events[i], !timesOut && i + 1 == n, false, request});
  }
  if (timesOut) pending_.push_back(Pending{t0 + r.timeout_, seq_++, "failed", true, true, request});
}

void SimHttpClient::finish(SimHttpRequest& request, Ending ending) {
  // Makes a second ending harmless, such as a cancel() from the callback of the last event, so
  // inFlight_ drops once per request.
  if (!request.active_) return;
  request.active_ = false;
  --inFlight_;
  SimHttpRecord& rec = record(*request.record_);
  (ending == Ending::Cancelled ? rec.cancelled : rec.finished) = true;
  // Moved out first: the entries may hold the last reference to the request.
  std::vector<Pending> dropped;
  auto mine = [&](const Pending& p) { return p.request.get() == &request; };
  std::copy_if(pending_.begin(), pending_.end(), std::back_inserter(dropped), mine);
  std::erase_if(pending_, mine);
}

void SimHttpClient::pump() {
  // Only events that existed when the pump began: a request started by a
  // callback answers on a later pump, as a real transfer would.
  const std::uint64_t limit = seq_;
  const double now = clock_.now();
  for (;;) {
    auto due = [&](const Pending& p) { return p.seq < limit && p.due <= now; };
    // Searched afresh each round, because a callback may start or cancel requests and so change
    // pending_.
    auto it = pending_.end();
    for (auto i = pending_.begin(); i != pending_.end(); ++i) {
      if (due(*i) && (it == pending_.end() || std::tie(i->due, i->seq) < std::tie(it->due, it->seq))) it = i;
    }
    if (it == pending_.end()) break;
    Pending p = std::move(*it);
    pending_.erase(it);
    SimHttpRequest& r = *p.request;
    if (!r.active_) continue;
    if (p.timedOut) {
      // Overrides what an earlier progress event delivered, so a timed-out request shows neither a
      // status nor a partial body.
      r.responded_ = true;
      r.status_ = 0;
      r.body_.clear();
      r.errorCode_ = kTimeoutError;
      r.errorMessage_ = "timed out";
    } else if (!r.responded_) {
      // Done at the first event only, so a body emptied by takeBody() is not filled again. These
      // fields must be set before continueBody(), which reads them.
      r.responded_ = true;
      r.status_ = r.answer_.status;
      r.body_ = r.answer_.body;
      r.errorCode_ = r.answer_.errorCode;
      r.errorMessage_ = r.answer_.errorMessage;
      r.continueBody();
    }
    // A copy runs, so the callback may cancel (and so clear) its own request.
    HttpCallback cb = p.last ? std::move(r.callback_) : r.callback_;
    // Ended before the callback runs, so a request started from there does not overlap this one in
    // the peak count.
    if (p.last) finish(r, Ending::Completed);
    if (cb) cb(p.event, r);
  }
}

void SimHttpClient::waitUntil(double deadline) {
  auto next = nextDue();
  // With an event due at 3 and a deadline of 10 the clock goes to 3; with no event it goes to 10.
  clock_.advanceTo(next ? std::min(deadline, *next) : deadline);
}

}  // namespace preflight::sim
