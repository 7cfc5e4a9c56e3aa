#include "engine/ActionRun.h"

#include "engine/Node.h"
#include "engine/Scheduler.h"

namespace preflight {

ActionRun::~ActionRun() { stop(); }

void ActionRun::start(Scheduler& scheduler, double t) {
  if (stopped_ || scheduler_) return;
  scheduler_ = &scheduler;
  // The action may remove the node (and so this run) from inside start; stay alive.
  auto self = shared_from_this();
  action_->start(*this, t, [this](double) { finish(); });
}

void ActionRun::stop() {
  if (stopped_) return;
  stopped_ = true;
  node_ = nullptr;
  if (!scheduler_) return;
  for (auto id : timers_) scheduler_->cancel(id);
  for (auto id : tickers_) scheduler_->removeFrameTicker(id);
  timers_.clear();
  tickers_.clear();
}

void ActionRun::finish() {
  if (stopped_) return;
  Node* node = node_;
  stop();
  if (node) node->forgetRun(this);
}

void ActionRun::at(double t, std::function<void()> fn) {
  if (stopped_ || !scheduler_) return;
  auto id = std::make_shared<std::uint64_t>(0);
  *id = scheduler_->scheduleAt(t, [weak = weak_from_this(), id, fn = std::move(fn)] {
    // Hold the run while its step runs: the step may drop the node, and with it
    // the node's reference to this run.
    auto self = weak.lock();
    if (!self || self->stopped_) return;
    self->timers_.erase(*id);
    fn();
  });
  timers_.insert(*id);
}

std::uint64_t ActionRun::everyFrame(std::function<void(double)> fn) {
  if (stopped_ || !scheduler_) return 0;
  auto id = scheduler_->addFrameTicker([weak = weak_from_this(), fn = std::move(fn)](double now) {
    auto self = weak.lock();
    if (!self || self->stopped_) return;
    fn(now);
  });
  tickers_.insert(id);
  return id;
}

void ActionRun::removeTicker(std::uint64_t id) {
  if (!tickers_.erase(id) || !scheduler_) return;
  scheduler_->removeFrameTicker(id);
}

void ActionRun::onNextFrame(std::function<void(double)> fn) {
  auto id = std::make_shared<std::uint64_t>(0);
  *id = everyFrame([this, id, fn = std::move(fn)](double now) {
    removeTicker(*id);
    fn(now);
  });
}

void ActionRun::reportCurrentException() {
  if (scheduler_) scheduler_->reportCurrentException();
}

}  // namespace preflight
