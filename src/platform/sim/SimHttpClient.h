#pragma once
// A scripted HTTP client on a virtual clock. A test says what each address
// answers (status, body, events, how long it takes) and reads back every
// request the code made. Nothing touches the network.
//
// Routing: an answer is looked up first among the exact-address routes, then
// among the prefix and predicate routes in the order they were made. Within a
// route the queued answers come first, one per request, then the route's
// standing answer; a route with neither is passed over. An address that finds
// no answer fails at once with kNoAnswerError.
//
// Timing: an answer's events are spread evenly over its `seconds`, the last one
// due at start + seconds. A request whose answer takes longer than its
// time-out (or never answers) fails with kTimeoutError at start + time-out,
// after the events that fell due before then. Events are delivered by pump()
// only, in due-time order (ties in start order), never from start() or cancel().
// waitUntil() moves the clock to the earlier of the deadline and the next due
// event, so a scenario of minutes runs at once.
//
// Engine thread only, like the real client.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/ResponseHeaders.h"
#include "platform/sim/SimClock.h"

namespace preflight::sim {

class SimHttpRequest;

// What a server does with one request.
struct SimHttpAnswer {
  int status = 200;
  std::string body;
  // Delivered in order; none at all means the request never answers.
  std::vector<std::string> events{"completed"};
  int errorCode = 0;
  std::string errorMessage;
  double seconds = 0;  // virtual time until the last event
  ResponseHeaders headers;

  static SimHttpAnswer ok(std::string body, double seconds = 0);
  static SimHttpAnswer withStatus(int status, std::string body = "", double seconds = 0);
  // "failed" with a transport error code.
  static SimHttpAnswer failure(int errorCode, double seconds = 0);
  static SimHttpAnswer silent();
  // A 200 whose connection closed after these first bytes of the body.
  static SimHttpAnswer cutOff(std::string bodyReceived, double seconds = 0);
  // n "progress" events in front of the final one.
  SimHttpAnswer& withProgress(int n);
  SimHttpAnswer& withHeader(std::string name, std::string value);
};

// One request as the code made it, kept after the request is gone.
struct SimHttpRecord {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<std::string> headers;  // "Name: value" lines in the order added
  std::string body;
  double timeout = 0;
  int acceptEncoding = 0;
  std::string downloadTarget;
  std::size_t bodyLimit = 0;
  double startTime = 0;  // virtual seconds
  bool cancelled = false;
  bool finished = false;  // its last event was delivered
};

class SimHttpRoute {
 public:
  // Consumed by the next request that reaches this route.
  SimHttpRoute& queue(SimHttpAnswer answer);
  // Used whenever no queued answer is left.
  SimHttpRoute& always(SimHttpAnswer answer);
  std::size_t queued() const { return queue_.size(); }

 private:
  friend class SimHttpClient;
  std::optional<SimHttpAnswer> take();

  std::function<bool(const std::string&)> matches_;
  std::deque<SimHttpAnswer> queue_;
  std::optional<SimHttpAnswer> standing_;
};

class SimHttpClient : public HttpClient {
 public:
  static constexpr int kNoAnswerError = 7;  // "could not connect"
  static constexpr int kTimeoutError = 28;
  static constexpr int kCutOffError = 18;  // "transfer closed with bytes remaining"

  explicit SimHttpClient(SimClock& clock) : clock_(clock) {}
  ~SimHttpClient() override;
  SimHttpClient(const SimHttpClient&) = delete;
  SimHttpClient& operator=(const SimHttpClient&) = delete;

  // The same route object for the same address.
  SimHttpRoute& on(const std::string& url);
  SimHttpRoute& onPrefix(const std::string& prefix);
  SimHttpRoute& onMatch(std::function<bool(const std::string& url)> predicate);

  const std::vector<SimHttpRecord>& requests() const { return records_; }
  // Records of the requests made to exactly this address, in start order.
  std::vector<SimHttpRecord> requestsTo(const std::string& url) const;
  // Started, not cancelled, last event not yet delivered.
  int inFlight() const { return inFlight_; }
  int peakInFlight() const { return peakInFlight_; }
  void resetPeak() { peakInFlight_ = inFlight_; }
  // Due time of the next event that would be delivered, if any.
  std::optional<double> nextDue() const;
  void setOffersUnzipToFile(bool on) { offersUnzip_ = on; }
  // While true, every save of a body fails as on a full device.
  bool storageFull = false;

  std::shared_ptr<HttpRequest> createRequest(const std::string& url, HttpMethod method,
                                             HttpCallback callback) override;
  bool offersUnzipToFile() const override { return offersUnzip_; }
  void pump() override;
  void waitUntil(double deadline) override;

 private:
  friend class SimHttpRequest;
  struct Pending {
    double due;
    std::uint64_t seq;
    std::string event;
    bool last;
    bool timedOut;
    std::shared_ptr<SimHttpRequest> request;  // keeps a dropped request alive until it ends
  };

  void start(const std::shared_ptr<SimHttpRequest>& request);
  enum class Ending { Completed, Cancelled };
  void finish(SimHttpRequest& request, Ending ending);
  SimHttpAnswer answerFor(const std::string& url);
  SimHttpRecord& record(std::size_t index) { return records_[index]; }

  SimClock& clock_;
  std::map<std::string, SimHttpRoute> exact_;
  std::deque<SimHttpRoute> patterns_;  // deque: routes handed out by reference stay put
  std::vector<SimHttpRecord> records_;
  std::vector<Pending> pending_;
  std::vector<std::weak_ptr<SimHttpRequest>> made_;
  std::uint64_t seq_ = 0;
  int inFlight_ = 0;
  int peakInFlight_ = 0;
  bool offersUnzip_ = true;
};

}  // namespace preflight::sim
