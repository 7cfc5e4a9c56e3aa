#pragma once
// One run of an action on one node: the node's handle on the timers and frame
// tickers that the run uses, so that stopping the node's actions cancels
// exactly those. Owned by the node; actions reach it through Action::start.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "engine/Action.h"

namespace preflight {

class Node;
class Scheduler;

class ActionRun : public std::enable_shared_from_this<ActionRun> {
 public:
  ActionRun(Node& node, ActionPtr action) : node_(&node), action_(std::move(action)) {}
  ~ActionRun();
  ActionRun(const ActionRun&) = delete;
  ActionRun& operator=(const ActionRun&) = delete;

  // Null once the node is gone or the run was stopped.
  Node* node() const { return node_; }
  Scheduler& scheduler() const { return *scheduler_; }
  bool started() const { return scheduler_ != nullptr; }
  bool stopped() const { return stopped_; }

  // Begins the action at time t; when it ends the node forgets this run.
  void start(Scheduler& scheduler, double t);
  // Cancels every pending timer and ticker; nothing of this run runs after it.
  void stop();

  // For actions: runs fn at time t unless the run stops first.
  void at(double t, std::function<void()> fn);
  // For actions: runs fn(frameTime) on each drawn frame until removed.
  std::uint64_t everyFrame(std::function<void(double)> fn);
  void removeTicker(std::uint64_t id);
  // For actions: runs fn(frameTime) once, on the next drawn frame.
  void onNextFrame(std::function<void(double)> fn);
  void reportCurrentException();

 private:
  void finish();

  Node* node_;
  ActionPtr action_;
  Scheduler* scheduler_ = nullptr;
  bool stopped_ = false;
  std::set<std::uint64_t> timers_;
  std::set<std::uint64_t> tickers_;
};

}  // namespace preflight
