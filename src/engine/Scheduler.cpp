#include "engine/Scheduler.h"

#include <vector>

namespace preflight {

double Scheduler::now() const { return inTimer_ ? timerTime_ : clock_.now(); }

TimerId Scheduler::scheduleAt(double due, std::function<void()> fn) {
  TimerId id = nextId_++;
  timers_.emplace(Key{due, id}, std::move(fn));
  due_.emplace(id, due);
  return id;
}

void Scheduler::cancel(TimerId id) {
  auto it = due_.find(id);
  if (it == due_.end()) return;
  timers_.erase(Key{it->second, id});
  due_.erase(it);
}

double Scheduler::nextDue() const { return timers_.empty() ? kNever : timers_.begin()->first.due; }

void Scheduler::runDue() {
  const double limit = clock_.now();
  while (!timers_.empty() && timers_.begin()->first.due <= limit) {
    auto node = timers_.extract(timers_.begin());
    due_.erase(node.key().id);
    // Restore rather than clear: a timer may run nested inside another's callback
    // only through runDue, which callers do not do, but keep the time honest.
    bool wasIn = inTimer_;
    double wasTime = timerTime_;
    inTimer_ = true;
    timerTime_ = node.key().due;
    runGuarded(sink_, node.mapped());
    inTimer_ = wasIn;
    timerTime_ = wasTime;
  }
}

TickerId Scheduler::addFrameTicker(std::function<void(double)> fn) {
  TickerId id = nextId_++;
  tickers_.emplace(id, std::move(fn));
  return id;
}

void Scheduler::removeFrameTicker(TickerId id) { tickers_.erase(id); }

void Scheduler::tickFrame() {
  const double t = clock_.now();
  // Tickers may add or remove tickers while we walk, so walk a snapshot of ids
  // and look each one up again; tickers added now start with the next frame.
  std::vector<TickerId> ids;
  ids.reserve(tickers_.size());
  for (auto& [id, fn] : tickers_) ids.push_back(id);
  for (TickerId id : ids) {
    auto it = tickers_.find(id);
    if (it == tickers_.end()) continue;
    auto fn = it->second;  // a copy: the ticker may remove itself while it runs
    runGuarded(sink_, [&] { fn(t); });
  }
}

void Scheduler::reportCurrentException() {
  std::string message = currentExceptionMessage();
  if (sink_) sink_(message);
}

}  // namespace preflight
