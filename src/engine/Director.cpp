/*
 * Maps the design area onto the frame and takes scenes through their life cycle. The geometry is
 * worked out at each call from the frame, the design size and the policy, with scaleX and scaleY
 * as the base of the other conversions, so a resize needs no update step. Scene changes set
 * running_ before they call into the scenes, because handlers may change the scene again.
 */
#include "engine/Director.h"

#include <algorithm>

#include "engine/Scene.h"
#include "platform/Log.h"

namespace preflight {

void Director::setDesignResolutionSize(double width, double height, ResolutionPolicy policy) {
  // Written as a negated comparison so that NaN is refused too; the earlier resolution then stays.
  if (!(width > 0) || !(height > 0)) {
    log::printf("Director: ignored design resolution %.2f x %.2f", width, height);
    return;
  }
  design_ = {width, height};
  hasDesign_ = true;
  policy_ = policy;
}

double Director::scaleX() const {
  Size d = designResolutionSize();
  if (d.width <= 0 || d.height <= 0) return 1;
  double sx = frame_.width / d.width;
  double sy = frame_.height / d.height;
  switch (policy_) {
    case ResolutionPolicy::NoBorder:
      return std::max(sx, sy);
    case ResolutionPolicy::ShowAll:
      return std::min(sx, sy);
    case ResolutionPolicy::ExactFit:
      return sx;
  }
  return sx;
}

double Director::scaleY() const {
  Size d = designResolutionSize();
  if (policy_ == ResolutionPolicy::ExactFit && d.height > 0) return frame_.height / d.height;
  return scaleX();
}

Rect Director::viewport() const {
  Size d = designResolutionSize();
  double w = d.width * scaleX();
  double h = d.height * scaleY();
  return {(frame_.width - w) / 2, (frame_.height - h) / 2, w, h};
}

// With a frame of 960 x 540, a design of 640 x 480 and NoBorder, the scale is 1.5 and 360 of the
// 480 units show, starting at y = 60; viewport() then starts at y = -90.
Rect Director::visibleRect() const {
  Size d = designResolutionSize();
  double w = std::min(d.width, frame_.width / scaleX());
  double h = std::min(d.height, frame_.height / scaleY());
  return {(d.width - w) / 2, (d.height - h) / 2, w, h};
}

Vec2 Director::pixelToDesign(Vec2 pixel) const {
  Rect vp = viewport();
  double yUp = frame_.height - pixel.y;
  return {(pixel.x - vp.x) / scaleX(), (yUp - vp.y) / scaleY()};
}

void Director::setAnimationInterval(double seconds) {
  if (seconds > 0) interval_ = seconds;
}

std::shared_ptr<Node> Director::overlay() {
  if (!overlay_) {
    overlay_ = Node::create();
    overlay_->setName("overlay");
    overlay_->enter(ctx_);
  }
  return overlay_;
}

std::shared_ptr<Node> Director::shownOverlay() const {
  return overlay_ && !overlay_->children().empty() ? overlay_ : nullptr;
}

void Director::runWithScene(std::shared_ptr<Scene> scene) {
  if (running_) {
    log::print("Director::runWithScene: a scene is running already; replacing it");
    replaceScene(std::move(scene));
    return;
  }
  if (!scene) return;
  // end() empties running_, so a scene started after it comes through here and lets the loop run
  // again.
  ended_ = false;
  running_ = std::move(scene);
  running_->setContentSize(winSize());
  // Keeps the scene alive through enter, whose handlers may replace it or call end() and so drop
  // running_.
  auto entering = running_;
  entering->enter(ctx_);
}

void Director::replaceScene(std::shared_ptr<Scene> scene) {
  if (!scene || scene == running_) return;
  auto old = std::move(running_);
  running_ = scene;
  if (old) {
    old->exit();
    old->cleanup();
  }
  // The old scene's handlers may have replaced the scene again; the latest wins.
  if (running_ != scene) return;
  scene->setContentSize(winSize());
  scene->enter(ctx_);
}

void Director::end() {
  ended_ = true;
  auto old = std::move(running_);
  running_.reset();
  if (old) {
    old->exit();
    old->cleanup();
  }
}

}  // namespace preflight
