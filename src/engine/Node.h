#pragma once
// The scene-graph node. Engine thread only.
//
// Nodes are always held by std::shared_ptr (create them with Node::create or
// std::make_shared); a parent owns its children. Children are kept ordered by
// local z-order, then by the order in which they were added, and drawn in that
// order: children with a negative z-order before their parent, the rest after,
// so a later child is drawn on top of an earlier one.
//
// Geometry: `position` is where the node's anchor point sits in its parent's
// coordinates; the anchor point is a fraction of the content size ((0, 0) the
// bottom-left corner, (1, 1) the top-right). Plain nodes, scenes and layers
// default to the anchor (0, 0); sprites and labels to (0.5, 0.5). Scale
// multiplies the content about the anchor point. There is no rotation.
//
// Node events: "enter" when the node becomes part of a running scene (added to
// one, or its scene starts running), "exit" when it leaves it (removed, or the
// scene is replaced or the director ends), "cleanup" when it is removed for good
// (after "exit"). A parent hears each event before its children. Cleanup stops
// the node's actions and drops its touch listeners.
//
// Actions run only while the node is part of a running scene: runAction on a
// node that is not yet running keeps the action and starts it at "enter".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "platform/Geometry.h"

namespace preflight {

class ActionRun;
class EventDispatcher;
class Scheduler;

// What a node of a running scene reaches through the director.
struct RunContext {
  Scheduler* scheduler = nullptr;
  EventDispatcher* events = nullptr;
};

class Node : public std::enable_shared_from_this<Node> {
 public:
  using Ptr = std::shared_ptr<Node>;
  using NodeEventHandler = std::function<void(const std::string& event)>;

  static std::shared_ptr<Node> create() { return std::make_shared<Node>(); }
  Node() = default;
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // --- tree
  // Refused (logged) when child is null, already has a parent, or is this node
  // or one of its ancestors.
  void addChild(Ptr child, int z = 0);
  // "exit" (when running) and "cleanup" go to the child and all below it.
  void removeChild(Node& child);
  void removeFromParent();
  void removeAllChildren();
  Node* parent() const { return parent_; }
  // Drawing order. Do not hold iterators across calls that change the tree.
  const std::vector<Ptr>& children() const { return children_; }
  int localZOrder() const { return z_; }
  void setLocalZOrder(int z);
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // First direct child of that name, or null.
  Ptr childByName(const std::string& name) const;

  // --- geometry and look
  Vec2 position() const { return position_; }
  void setPosition(Vec2 p) { position_ = p; }
  void setPosition(double x, double y) { position_ = {x, y}; }
  Vec2 anchorPoint() const { return anchor_; }
  void setAnchorPoint(Vec2 a) { anchor_ = a; }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  void setScaleX(double s) { scaleX_ = s; }
  void setScaleY(double s) { scaleY_ = s; }
  void setScale(double s) { scaleX_ = scaleY_ = s; }
  Size contentSize() const { return size_; }
  virtual void setContentSize(Size s) { size_ = s; }
  bool isVisible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  // 0 (transparent) to 255 (opaque); values outside are clamped.
  int opacity() const { return opacity_; }
  void setOpacity(int o);
  // Tint for sprites, text colour for labels, fill for colour layers.
  Color3B color() const { return color_; }
  void setColor(Color3B c) { color_ = c; }
  // Opacity multiplied down from the root: what the node is drawn with.
  int displayedOpacity() const;
  // Visible and every ancestor visible.
  bool isShownInTree() const;

  // Local content coordinates to the parent's, and to the root's.
  Affine nodeToParent() const;
  Affine nodeToWorld() const;
  Vec2 convertToWorldSpace(Vec2 local) const { return nodeToWorld().apply(local); }
  // The content rectangle in the parent's coordinates.
  Rect boundingBox() const;

  // --- node events
  void setNodeEventHandler(NodeEventHandler handler) { handler_ = std::move(handler); }
  void clearNodeEventHandler() { handler_ = nullptr; }
  bool isRunning() const { return running_; }

  // --- actions
  void runAction(ActionPtr action);
  // Stops every action of this node; its children's go on.
  void stopAllActions();
  // Actions started and not yet ended, including those waiting for "enter".
  std::size_t numberOfRunningActions() const { return runs_.size(); }

  // --- for renderers and debugging
  virtual const char* kindName() const { return "Node"; }
  // Kind-specific facts for a tree dump ("" for none).
  virtual std::string describe() const { return ""; }

  // Used by the director to start and stop a scene.
  void enter(const RunContext& ctx);
  void exit();
  void cleanup();
  // Used by ActionRun when a run ends.
  void forgetRun(const ActionRun* run);

 protected:
  // Sprites and labels centre themselves.
  void setDefaultAnchor(Vec2 a) { anchor_ = a; }

 private:
  void insertSorted(Ptr child);
  void fire(const char* event);
  bool isAncestorOrSelf(const Node* n) const;

  Node* parent_ = nullptr;
  std::vector<Ptr> children_;
  std::uint64_t arrival_ = 0;      // order of adding within the parent
  std::uint64_t nextArrival_ = 0;  // for this node's children
  int z_ = 0;
  std::string name_;

  Vec2 position_;
  Vec2 anchor_;
  double scaleX_ = 1;
  double scaleY_ = 1;
  Size size_;
  bool visible_ = true;
  int opacity_ = 255;
  Color3B color_;

  NodeEventHandler handler_;
  bool running_ = false;
  RunContext ctx_;
  std::vector<std::shared_ptr<ActionRun>> runs_;
};

}  // namespace preflight
