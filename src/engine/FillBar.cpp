/*
 * Wraps another node and reports how much of it to show, as a percentage kept within range.
 */
#include "engine/FillBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace preflight {

std::shared_ptr<FillBar> FillBar::create(std::shared_ptr<Node> image) {
  if (!image) return nullptr;
  auto bar = std::make_shared<FillBar>();
  bar->setContentSize(image->contentSize());
  bar->image_ = std::move(image);
  return bar;
}

// NaN is tested first because std::clamp would let it through.
void FillBar::setPercent(double p) { percent_ = std::isnan(p) ? 0 : std::clamp(p, 0.0, 100.0); }

Rect FillBar::filledRect() const {
  // A bar 200 wide at 25 percent gives a rectangle 50 wide at full height.
  Size s = contentSize();
  return {0, 0, s.width * percent_ / 100, s.height};
}

std::string FillBar::describe() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "percent=%.2f", percent_);
  return std::string(buf) + " image=" + image_->kindName() + "(" + image_->describe() + ")";
}

}  // namespace preflight
