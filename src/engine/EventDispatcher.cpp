/*
 * Holds touch and key listeners and hands each event to the ones whose node may receive input.
 * Both dispatch paths drop entries whose node is gone, collect the admitted listeners into a
 * separate list of targets, then call them through runGuarded. Just before each call the live list
 * is searched again, which is how a removal made by an earlier handler takes effect. Touch targets
 * are sorted by drawing order, key targets run newest first. Both kinds share one id counter and
 * one modal node.
 */
#include "engine/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Node.h"

namespace preflight {
namespace {

// Numbers every node of the tree in drawing order.
void numberTree(const Node& node, std::unordered_map<const Node*, std::size_t>& order) {
  // Relies on children being sorted by localZOrder: negative ones are drawn before the node, the
  // rest after it. With children at -1 and 0, the first gets 0, the node 1 and the second 2.
  const auto& kids = node.children();
  std::size_t i = 0;
  for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) numberTree(*kids[i], order);
  order.emplace(&node, order.size());
  for (; i < kids.size(); ++i) numberTree(*kids[i], order);
}

const Node* rootOf(const Node& node) {
  const Node* n = &node;
  while (n->parent()) n = n->parent();
  return n;
}

}  // namespace

ListenerId EventDispatcher::addTouchListener(const std::shared_ptr<Node>& node, TouchesListener listener) {
  // 0 is never handed out as an id, since nextId_ starts at 1, so callers can read it as a
  // refusal.
  if (!node) return 0;
  ListenerId id = nextId_++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, node, node.get(), std::move(listener)}));
  return id;
}

ListenerId EventDispatcher::addKeyListener(const std::shared_ptr<Node>& node, KeyHandler handler) {
  if (!node) return 0;
  ListenerId id = nextId_++;
  keyEntries_.push_back(std::make_shared<KeyEntry>(KeyEntry{id, node, node.get(), std::move(handler)}));
  return id;
}

void EventDispatcher::removeListener(ListenerId id) {
  // One counter numbers both lists, so an id matches at most one entry across the two.
  std::erase_if(entries_, [id](const auto& e) { return e->id == id; });
  std::erase_if(keyEntries_, [id](const auto& e) { return e->id == id; });
}

void EventDispatcher::removeListenersFor(const Node& node) {
  // Compares addresses because the weak pointer can no longer be locked once the node is being
  // destroyed.
  std::erase_if(entries_, [&](const auto& e) { return e->nodeKey == &node; });
  std::erase_if(keyEntries_, [&](const auto& e) { return e->nodeKey == &node; });
}

void EventDispatcher::removeAllListeners() {
  entries_.clear();
  keyEntries_.clear();
}

bool EventDispatcher::hasModal() const {
  auto modal = modal_.lock();
  return modal && modal->isRunning();
}

// A modal node that is not running blocks nothing. This is asked while targets are collected, not
// before each call, so a modal node set by a handler takes effect with the next event.
bool EventDispatcher::admits(const Node& node) const {
  if (!node.isRunning()) return false;
  auto modal = modal_.lock();
  return !modal || !modal->isRunning() || modal.get() == &node;
}

void EventDispatcher::dispatchKey(const KeyPress& key) {
  std::erase_if(keyEntries_, [](const auto& e) { return e->node.expired(); });
  // A copy, newest first: handlers may add and remove listeners.
  std::vector<std::pair<std::shared_ptr<KeyEntry>, std::shared_ptr<Node>>> targets;
  for (auto it = keyEntries_.rbegin(); it != keyEntries_.rend(); ++it) {
    auto node = (*it)->node.lock();
    if (node && admits(*node)) targets.emplace_back(*it, node);
  }
  for (auto& target : targets) {
    const auto& entry = target.first;
    bool live =
        std::any_of(keyEntries_.begin(), keyEntries_.end(), [&](const auto& e) { return e == entry; });
    // The target's shared pointer keeps the entry, and so the running handler, alive even if the
    // handler removes its own listener.
    if (live && entry->handler) runGuarded(sink_, [&] { entry->handler(key); });
  }
}

std::size_t EventDispatcher::listenerCount() const {
  // Counts touch listeners only, and skips dead entries because these stay in the list until the
  // next dispatch.
  return std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->node.expired(); });
}

void EventDispatcher::dispatchTouches(TouchPhase phase, const std::vector<Touch>& touches) {
  std::erase_if(entries_, [](const auto& e) { return e->node.expired(); });
  // Order the listeners of running nodes by drawing order, top first.
  std::unordered_map<const Node*, std::size_t> order;
  struct Target {
    std::size_t drawOrder;
    std::size_t added;
    std::shared_ptr<Entry> entry;
    std::shared_ptr<Node> node;  // held so a listener may drop the node safely
  };
  std::vector<Target> targets;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto node = entries_[i]->node.lock();
    if (!node || !admits(*node)) continue;
    // Numbers a whole tree the first time one of its nodes turns up. The map's size supplies the
    // next number, so a second tree continues after the first and no two nodes share a number.
    if (!order.count(node.get())) numberTree(*rootOf(*node), order);
    targets.push_back({order[node.get()], i, entries_[i], node});
  }
  std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
    // Higher numbers were drawn later and go first; equal numbers mean the same node, where list
    // position decides.
    return a.drawOrder != b.drawOrder ? a.drawOrder > b.drawOrder : a.added < b.added;
  });
  for (auto& t : targets) {
    // Skip listeners that an earlier listener removed during this event.
    bool live = std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e == t.entry; });
    if (!live) continue;
    const TouchesListener& l = t.entry->listener;
    const TouchesListener::Handler* h = nullptr;
    switch (phase) {
      case TouchPhase::Began:
        h = &l.onTouchesBegan;
        break;
      case TouchPhase::Moved:
        h = &l.onTouchesMoved;
        break;
      case TouchPhase::Ended:
        h = &l.onTouchesEnded;
        break;
      case TouchPhase::Cancelled:
        h = &l.onTouchesCancelled;
        break;
    }
    if (*h) runGuarded(sink_, [&] { (*h)(touches); });
  }
}

void EventDispatcher::dispatchTouches(TouchPhase phase, const std::vector<Vec2>& points) {
  std::vector<Touch> touches;
  for (std::size_t i = 0; i < points.size(); ++i) touches.push_back({static_cast<int>(i), points[i]});
  dispatchTouches(phase, touches);
}

}  // namespace preflight
