#pragma once
// A horizontal bar that shows the left `percent` of an image: a progress bar.
// The image (a Sprite or a NineSliceSprite, sized as wanted) is held by the bar,
// not added as a child: renderers draw it at the bar's place, clipped to
// filledRect(). The bar's content size is the image's. Anchor (0.5, 0.5).
#include <memory>

#include "engine/Node.h"

namespace preflight {

class FillBar : public Node {
 public:
  // nullptr for a null image. Starts at 0 percent.
  static std::shared_ptr<FillBar> create(std::shared_ptr<Node> image);
  FillBar() { setDefaultAnchor({0.5, 0.5}); }

  double percent() const { return percent_; }
  // Clamped to 0..100; not-a-number counts as 0.
  void setPercent(double percent);
  const std::shared_ptr<Node>& image() const { return image_; }
  // The shown part in the bar's own units.
  Rect filledRect() const;

  const char* kindName() const override { return "FillBar"; }
  std::string describe() const override;

 private:
  std::shared_ptr<Node> image_;
  double percent_ = 0;
};

}  // namespace preflight
