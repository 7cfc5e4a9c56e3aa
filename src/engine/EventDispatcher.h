#pragma once
// Touch listeners that receive all touches of an event at once, and key
// listeners. Engine thread only.
//
// A listener belongs to a node and is dispatched at that node's drawing order:
// the node drawn last (on top) hears first; listeners of one node hear in the
// order they were added. Every listener hears every event (nothing swallows),
// but only while its node is part of a running scene. A node's cleanup removes
// its listeners; a listener whose node is gone is dropped.
//
// Listeners may add and remove listeners (their own included) while an event is
// being delivered: a listener removed meanwhile is not called, one added
// meanwhile hears from the next event on. An exception escaping a listener goes
// to the error sink and the others still hear the event.
//
// Keys go to the key listeners of running nodes, the one added last first.
// A modal node (a dialog) takes all input while it runs: touches and keys go
// to its own listeners only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ErrorSink.h"
#include "platform/Geometry.h"

namespace preflight {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct Touch {
  int id = 0;
  Vec2 location;  // design units, origin bottom-left
};

struct TouchesListener {
  using Handler = std::function<void(const std::vector<Touch>& touches)>;
  Handler onTouchesBegan;
  Handler onTouchesMoved;
  Handler onTouchesEnded;
  Handler onTouchesCancelled;
};

// The keys the system's own screens answer to; every other key is Other.
enum class Key { Other, Enter, Escape, Digit };
struct KeyPress {
  Key key = Key::Other;
  int digit = 0;  // 0 to 9 for Digit
};
using KeyHandler = std::function<void(const KeyPress& key)>;

using ListenerId = std::uint64_t;  // never 0

class EventDispatcher {
 public:
  EventDispatcher() = default;
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  ListenerId addTouchListener(const std::shared_ptr<Node>& node, TouchesListener listener);
  ListenerId addKeyListener(const std::shared_ptr<Node>& node, KeyHandler handler);
  // Touch and key listeners alike.
  void removeListener(ListenerId id);
  void removeListenersFor(const Node& node);
  void removeAllListeners();
  std::size_t listenerCount() const;

  void dispatchTouches(TouchPhase phase, const std::vector<Touch>& touches);
  // Touch ids are the positions in the list.
  void dispatchTouches(TouchPhase phase, const std::vector<Vec2>& points);

  void dispatchKey(const KeyPress& key);

  // Null for none. Held weakly: a modal node that goes ends the modal state.
  void setModal(const std::shared_ptr<Node>& node) { modal_ = node; }
  bool hasModal() const;

  void setErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

 private:
  struct Entry {
    ListenerId id;
    std::weak_ptr<Node> node;
    const Node* nodeKey;  // for removal by node after the node is gone
    TouchesListener listener;
  };
  struct KeyEntry {
    ListenerId id;
    std::weak_ptr<Node> node;
    const Node* nodeKey;
    KeyHandler handler;
  };
  // Whether input may reach a listener of this node now.
  bool admits(const Node& node) const;

  std::vector<std::shared_ptr<Entry>> entries_;
  std::vector<std::shared_ptr<KeyEntry>> keyEntries_;
  std::weak_ptr<Node> modal_;
  ListenerId nextId_ = 1;
  ErrorSink sink_;
};

}  // namespace preflight
