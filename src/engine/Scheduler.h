#pragma once
// Exact timers and per-frame tickers on the engine thread.
//
// A timer runs at its due time, on the monotonic clock, in due-time order; two
// timers due at the same time run in the order they were created. While a timer
// runs, now() is its due time rather than the clock's reading, so work chained
// from it (the next step of a sequence, a timer started from a callback) is
// timed from the exact instant and does not drift when the loop wakes late.
// Outside timers now() is the clock.
//
// Frame tickers run once per drawn frame, after the due timers of that turn.
// Callbacks may add and cancel timers and tickers freely, their own included.
// An exception escaping a callback goes to the error sink; the rest still run.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

#include "engine/ErrorSink.h"
#include "platform/Clock.h"

namespace preflight {

using TimerId = std::uint64_t;  // never 0
using TickerId = std::uint64_t;

class Scheduler {
 public:
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  explicit Scheduler(Clock& clock) : clock_(clock) {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  Clock& clock() { return clock_; }
  double now() const;

  TimerId scheduleAt(double due, std::function<void()> fn);
  TimerId scheduleAfter(double delay, std::function<void()> fn) {
    return scheduleAt(now() + delay, std::move(fn));
  }
  void cancel(TimerId id);
  bool isPending(TimerId id) const { return due_.count(id) != 0; }
  std::size_t pendingTimers() const { return timers_.size(); }
  // Due time of the earliest pending timer; kNever when there is none.
  double nextDue() const;
  // Runs every timer due at the clock's reading, including those that callbacks
  // add for that instant or earlier.
  void runDue();

  // fn receives the frame's time.
  TickerId addFrameTicker(std::function<void(double now)> fn);
  void removeFrameTicker(TickerId id);
  void tickFrame();

  void setErrorSink(ErrorSink sink) { sink_ = std::move(sink); }
  const ErrorSink& errorSink() const { return sink_; }
  // Hands the exception in flight to the sink; call only inside a catch block.
  void reportCurrentException();

 private:
  struct Key {
    double due;
    TimerId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };

  Clock& clock_;
  std::uint64_t nextId_ = 1;
  std::map<Key, std::function<void()>> timers_;
  std::unordered_map<TimerId, double> due_;
  std::map<TickerId, std::function<void(double)>> tickers_;
  bool inTimer_ = false;
  double timerTime_ = 0;
  ErrorSink sink_;
};

}  // namespace preflight
