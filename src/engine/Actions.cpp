/*
 * Implements the timed actions as shared, constant objects that hold only their settings; whatever
 * changes during a run lives in ActionRun or in the callbacks given to it. Each action reports its
 * end by passing an instant to done, and the containers start the next action at that instant.
 * Callbacks capture the run by reference, which holds because a stopped run's timers and tickers
 * no longer call them.
 */
#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/ActionRun.h"
#include "engine/Node.h"

namespace preflight {
namespace {

class Delay : public Action {
 public:
  explicit Delay(double seconds) : seconds_(seconds) {}
  void start(ActionRun& run, double t, Done done) const override {
    if (seconds_ <= 0) return done(t);
    double end = t + seconds_;
    // Passes on the planned end, not the time the timer fired, so a late frame does not shift
    // later steps.
    run.at(end, [done = std::move(done), end] { done(end); });
  }

 private:
  double seconds_;
};

class Call : public Action {
 public:
  explicit Call(std::function<void()> fn) : fn_(std::move(fn)) {}
  void start(ActionRun& run, double t, Done done) const override {
    try {
      if (fn_) fn_();
    } catch (...) {
      run.reportCurrentException();
    }
    // fn_ may have stopped this run (stopAllActions, removing the node).
    if (!run.stopped()) done(t);
  }

 private:
  std::function<void()> fn_;
};

class Sequence : public Action {
 public:
  // Null steps are dropped here because step() calls through each pointer unchecked; an empty list
  // ends at its start time.
  explicit Sequence(std::vector<ActionPtr> steps) : steps_(std::move(steps)) { std::erase(steps_, nullptr); }
  void start(ActionRun& run, double t, Done done) const override { step(run, 0, t, std::move(done)); }

 private:
  // `this` stays valid: the run owns the outermost action, which owns us.
  void step(ActionRun& run, std::size_t i, double t, Done done) const {
    if (i == steps_.size()) return done(t);
    // A step that takes no time calls this before its start returns, so consecutive instant steps
    // nest on the stack.
    steps_[i]->start(run, t, [this, &run, i, done](double end) {
      if (!run.stopped()) step(run, i + 1, end, done);
    });
  }
  std::vector<ActionPtr> steps_;
};

class RepeatForever : public Action {
 public:
  explicit RepeatForever(ActionPtr body) : body_(std::move(body)) {}
  // The Done is left out since a repeat has no end; only stopping the run ends it.
  void start(ActionRun& run, double t, Done) const override { cycle(run, t); }

 private:
  void cycle(ActionRun& run, double t) const {
    if (!body_) return;
    body_->start(run, t, [this, &run, t](double end) {
      if (run.stopped()) return;
      // A 5 s body started at 10 ends at 15 and restarts from 15. One that ends at 10 waits for
      // the next frame, which avoids endless recursion.
      if (end > t) {
        cycle(run, end);
      } else {
        run.onNextFrame([this, &run](double now) { cycle(run, now); });
      }
    });
  }
  ActionPtr body_;
};

class FadeTo : public Action {
 public:
  FadeTo(double seconds, int target) : seconds_(seconds), target_(std::clamp(target, 0, 255)) {}
  void start(ActionRun& run, double t, Done done) const override {
    Node* node = run.node();
    // No node means the run was stopped, so done must not be called.
    if (!node) return;
    if (seconds_ <= 0) {
      node->setOpacity(target_);
      return done(t);
    }
    const int from = node->opacity();
    const double end = t + seconds_;
    auto ticker = run.everyFrame([&run, from, t, this](double now) {
      double p = std::clamp((now - t) / seconds_, 0.0, 1.0);
      // From 255 to 0 over 2 s, 0.5 s in: p is 0.25 and 191.25 rounds to 191.
      if (Node* n = run.node()) n->setOpacity(static_cast<int>(std::lround(from + (target_ - from) * p)));
    });
    run.at(end, [&run, ticker, end, done = std::move(done), this] {
      // The ticker goes before done runs, or it could overwrite the opacity that a following step
      // sets.
      run.removeTicker(ticker);
      if (Node* n = run.node()) n->setOpacity(target_);
      done(end);
    });
  }

 private:
  double seconds_;
  int target_;
};

class RemoveSelf : public Action {
 public:
  void start(ActionRun& run, double t, Done done) const override {
    // Removing the node cleans it up, which stops this run too; a node without
    // a parent stays, and the action simply ends.
    if (Node* node = run.node()) node->removeFromParent();
    if (!run.stopped()) done(t);
  }
};

}  // namespace

namespace actions {

ActionPtr delay(double seconds) { return std::make_shared<Delay>(seconds); }
ActionPtr call(std::function<void()> fn) { return std::make_shared<Call>(std::move(fn)); }
ActionPtr sequence(std::vector<ActionPtr> steps) { return std::make_shared<Sequence>(std::move(steps)); }
ActionPtr repeatForever(ActionPtr action) { return std::make_shared<RepeatForever>(std::move(action)); }
ActionPtr fadeTo(double seconds, int target) { return std::make_shared<FadeTo>(seconds, target); }
ActionPtr fadeOut(double seconds) { return fadeTo(seconds, 0); }
ActionPtr fadeIn(double seconds) { return fadeTo(seconds, 255); }
ActionPtr removeSelf() { return std::make_shared<RemoveSelf>(); }

}  // namespace actions
}  // namespace preflight
