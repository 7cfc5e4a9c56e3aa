#pragma once
// The director: the view's geometry, the running scene, and the end of the loop.
// Engine thread only.
//
// Geometry. The frame is the view in physical pixels. The design resolution is
// the size in design units that the game lays itself out in; the policy maps it
// onto the frame:
//   NoBorder  one scale, max(frameW / designW, frameH / designH): the design area
//             covers the whole frame and what overflows is cut off equally on
//             both sides (left and right, or top and bottom);
//   ShowAll   one scale, the min of the two: all of it shows, with bars;
//   ExactFit  each axis its own scale: stretched.
// winSize() is the design size whatever the policy (the frame size in pixels
// until a design resolution is set). visibleRect() is the part of the design
// area that the frame shows; viewport() is where the design area lies in the
// frame, in pixels (negative x or y when it is cut off).
//
// Overlay. overlay() is a node that is always running and is drawn over the
// running scene, its videos included, in the same design units: what the
// system itself puts over the game (a dialog). It outlives scene changes.
//
// Scenes. runWithScene starts the first scene ("enter"). replaceScene sends the
// old scene "exit" and then "cleanup", and the new one "enter", before it
// returns. end() does the same to the running scene as an exit and makes the
// main loop return.
#include <memory>

#include "engine/Node.h"
#include "platform/FrameTime.h"
#include "platform/Geometry.h"

namespace preflight {

class Scene;

enum class ResolutionPolicy { NoBorder, ShowAll, ExactFit };

class Director {
 public:
  Director(Scheduler& scheduler, EventDispatcher& events) : ctx_{&scheduler, &events} {}
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  void setFrameSize(Size pixels) { frame_ = pixels; }
  Size frameSize() const { return frame_; }
  void setDesignResolutionSize(double width, double height, ResolutionPolicy policy);
  Size designResolutionSize() const { return hasDesign_ ? design_ : frame_; }
  ResolutionPolicy resolutionPolicy() const { return policy_; }
  // Pixels per design unit on each axis.
  double scaleX() const;
  double scaleY() const;
  Size winSize() const { return designResolutionSize(); }
  Rect visibleRect() const;
  Rect viewport() const;
  // A point in frame pixels (origin top-left, y downwards, as windows report
  // touches) in design units (origin bottom-left).
  Vec2 pixelToDesign(Vec2 pixel) const;

  void setDisplayStats(bool on) { displayStats_ = on; }
  bool isDisplayStats() const { return displayStats_; }
  // Seconds between drawn frames; values of 0 or less are ignored.
  void setAnimationInterval(double seconds);
  double animationInterval() const { return interval_; }

  // Made and entered at the first call.
  std::shared_ptr<Node> overlay();
  // The overlay when it has been made and holds something; else null.
  std::shared_ptr<Node> shownOverlay() const;

  std::shared_ptr<Scene> runningScene() const { return running_; }
  void runWithScene(std::shared_ptr<Scene> scene);
  void replaceScene(std::shared_ptr<Scene> scene);
  void end();
  bool hasEnded() const { return ended_; }

 private:
  RunContext ctx_;
  Size frame_{960, 540};
  Size design_;
  bool hasDesign_ = false;
  ResolutionPolicy policy_ = ResolutionPolicy::NoBorder;
  bool displayStats_ = false;
  double interval_ = kFrameSeconds;
  std::shared_ptr<Scene> running_;
  std::shared_ptr<Node> overlay_;
  bool ended_ = false;
};

}  // namespace preflight
