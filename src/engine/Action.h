#pragma once
// Actions: immutable descriptions of timed work that a node runs (Node::runAction).
// One description may run on many nodes at once; each run keeps its own state
// in an ActionRun. Build them with the functions in namespace `actions`.
//
// Timing is exact: each step starts at the instant the previous one ended, so
// sequence({delay(1.0 / 60), call(f)}) calls f exactly 1/60 s after runAction,
// and a repeat of a 5 s cycle runs at 5, 10, 15 s without drift. Continuous
// actions (fades) update on every drawn frame and reach their end value exactly
// at their end time. Everything runs on the engine thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace preflight {

class ActionRun;
struct SpriteFrame;

class Action {
 public:
  // Called with the instant at which the action ended.
  using Done = std::function<void(double endTime)>;
  virtual ~Action() = default;
  // Starts on run's node at time t. Calls done (possibly before returning) when
  // the action ends; never when it runs for ever or the run is stopped first.
  virtual void start(ActionRun& run, double t, Done done) const = 0;
};

using ActionPtr = std::shared_ptr<const Action>;

namespace actions {

// Waits the given seconds (0 or less: ends at once).
ActionPtr delay(double seconds);
// Calls fn once. An exception escaping fn goes to the error handler and the
// action still ends, so a sequence or repeat around it goes on.
ActionPtr call(std::function<void()> fn);
ActionPtr sequence(std::vector<ActionPtr> steps);
// Runs the action again each time it ends. A cycle that takes no time runs once
// per drawn frame instead of spinning.
ActionPtr repeatForever(ActionPtr action);
// Moves the node's opacity from its value at the start to `target`.
ActionPtr fadeTo(double seconds, int target);
ActionPtr fadeOut(double seconds);
ActionPtr fadeIn(double seconds);
// Removes the node from its parent (with cleanup).
ActionPtr removeSelf();
// Shows the frames one after the other on a Sprite, the first at once, each for
// secondsPerFrame; ends when the last one's time is up. Null frames are left
// out. On a node that is no Sprite it only takes its time.
ActionPtr animate(std::vector<std::shared_ptr<SpriteFrame>> frames, double secondsPerFrame);

}  // namespace actions
}  // namespace preflight
