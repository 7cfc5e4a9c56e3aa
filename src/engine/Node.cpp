/*
 * Keeps the scene tree in drawing order, maps node geometry up to the root and spreads the running
 * state down the tree. Adding a child to a running node enters it at once; removing one detaches
 * it first, then runs exit (if running) and cleanup through its subtree. Walks that fire handlers
 * go over copied or moved lists, because a handler may change the tree. The run context arrives
 * with enter and is dropped at the end of cleanup, so both leaving stages can still use it.
 */
#include "engine/Node.h"

#include <algorithm>

#include "engine/ActionRun.h"
#include "engine/ErrorSink.h"
#include "engine/EventDispatcher.h"
#include "engine/Scheduler.h"
#include "platform/Log.h"

namespace preflight {

Node::~Node() {
  // Runs may outlive us while one of their steps is on the stack; cut them off.
  for (auto& run : runs_) run->stop();
  // A child that is also held elsewhere outlives this node, so its raw parent pointer must not be
  // left dangling.
  for (auto& child : children_) child->parent_ = nullptr;
}

bool Node::isAncestorOrSelf(const Node* n) const {
  for (const Node* p = this; p; p = p->parent_)
    if (p == n) return true;
  return false;
}

void Node::insertSorted(Ptr child) {
  // The search relies on children_ being sorted by z, then arrival: among z values 0, 0, 2 a new
  // child at 0 goes to index 2.
  auto pos = std::upper_bound(children_.begin(), children_.end(), child, [](const Ptr& a, const Ptr& b) {
    return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
  });
  children_.insert(pos, std::move(child));
}

void Node::addChild(Ptr child, int z) {
  if (!child || child->parent_ || isAncestorOrSelf(child.get())) {
    log::print("Node::addChild: refused a null, already-parented or ancestor node");
    return;
  }
  child->parent_ = this;
  child->z_ = z;
  child->arrival_ = nextArrival_++;
  Node& added = *child;
  insertSorted(std::move(child));
  if (running_) added.enter(ctx_);
}

void Node::setLocalZOrder(int z) {
  if (z == z_) return;
  z_ = z;
  if (!parent_) return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const Ptr& p) { return p.get() == this; });
  if (it == siblings.end()) return;
  // Taken out before the search, since its changed z_ may break the order. arrival_ stays, so a
  // node raised to 1 and set back to 0 returns ahead of siblings added after it.
  Ptr self = std::move(*it);
  siblings.erase(it);
  parent_->insertSorted(std::move(self));
}

void Node::removeChild(Node& child) {
  if (child.parent_ != this) return;
  auto it = std::find_if(children_.begin(), children_.end(), [&](const Ptr& p) { return p.get() == &child; });
  if (it == children_.end()) return;
  // The list may be the last owner; this keeps the child alive through its exit and cleanup.
  Ptr keep = std::move(*it);
  children_.erase(it);
  child.parent_ = nullptr;
  if (child.running_) child.exit();
  child.cleanup();
}

void Node::removeFromParent() {
  if (parent_) parent_->removeChild(*this);
}

void Node::removeAllChildren() {
  // With the list emptied first, children that a handler adds to this node survive the loop.
  auto old = std::move(children_);
  children_.clear();
  for (auto& child : old) {
    child->parent_ = nullptr;
    if (child->running_) child->exit();
    child->cleanup();
  }
}

Node::Ptr Node::childByName(const std::string& name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

void Node::setOpacity(int o) { opacity_ = std::clamp(o, 0, 255); }

int Node::displayedOpacity() const {
  double o = opacity_;
  // Kept as a double and rounded once at the end: 128 under a parent at 128 gives 64.25, drawn as
  // 64.
  for (const Node* p = parent_; p; p = p->parent_) o = o * p->opacity_ / 255.0;
  return static_cast<int>(o + 0.5);
}

bool Node::isShownInTree() const {
  for (const Node* p = this; p; p = p->parent_)
    if (!p->visible_) return false;
  return true;
}

Affine Node::nodeToParent() const {
  // Puts the anchor at position_: x 200, scale 2, anchor 0.5 and width 100 give a left edge at
  // 100.
  return {scaleX_, scaleY_, position_.x - scaleX_ * anchor_.x * size_.width,
          position_.y - scaleY_ * anchor_.y * size_.height};
}

Affine Node::nodeToWorld() const {
  Affine t = nodeToParent();
  for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParent().compose(t);
  return t;
}

Rect Node::boundingBox() const {
  Affine t = nodeToParent();
  Vec2 a = t.apply({0, 0});
  Vec2 b = t.apply({size_.width, size_.height});
  // A negative scale swaps the corners, hence min and abs.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void Node::fire(const char* event) {
  if (!handler_) return;
  // A handler may replace itself (or drop this node's last owner); call a copy.
  auto handler = handler_;
  auto keep = weak_from_this().lock();
  ErrorSink sink;
  if (ctx_.scheduler) sink = ctx_.scheduler->errorSink();
  runGuarded(sink, [&] { handler(event); });
}

void Node::enter(const RunContext& ctx) {
  if (running_) return;
  auto keep = weak_from_this().lock();
  ctx_ = ctx;
  // Set before the handler fires, so a child added there enters at once; the loop below then meets
  // it again and its enter returns early.
  running_ = true;
  // Walk snapshots: starting actions and the handler may change both lists.
  auto runs = runs_;
  for (auto& run : runs)
    if (!run->started() && ctx_.scheduler) run->start(*ctx_.scheduler, ctx_.scheduler->now());
  fire("enter");
  auto kids = children_;
  for (auto& child : kids)
    if (child->parent_ == this && running_) child->enter(ctx_);
}

void Node::exit() {
  if (!running_) return;
  auto keep = weak_from_this().lock();
  fire("exit");
  auto kids = children_;
  for (auto& child : kids)
    if (child->parent_ == this) child->exit();
  // Cleared last, so handlers below still see this node as running.
  running_ = false;
}

void Node::cleanup() {
  auto keep = weak_from_this().lock();
  stopAllActions();
  if (ctx_.events) ctx_.events->removeListenersFor(*this);
  fire("cleanup");
  auto kids = children_;
  for (auto& child : kids)
    if (child->parent_ == this) child->cleanup();
  // Must follow fire, which takes its error sink from this context.
  ctx_ = {};
}

void Node::runAction(ActionPtr action) {
  if (!action) return;
  auto run = std::make_shared<ActionRun>(*this, std::move(action));
  // Stored before starting, so a run that ends during start can already be found by forgetRun.
  runs_.push_back(run);
  if (running_ && ctx_.scheduler) run->start(*ctx_.scheduler, ctx_.scheduler->now());
}

void Node::stopAllActions() {
  auto runs = std::move(runs_);
  runs_.clear();
  for (auto& run : runs) run->stop();
}

void Node::forgetRun(const ActionRun* run) {
  std::erase_if(runs_, [run](const std::shared_ptr<ActionRun>& r) { return r.get() == run; });
}

}  // namespace preflight
