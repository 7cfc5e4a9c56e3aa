#pragma once
// A sprite drawn in nine slices so that it stretches without distorting its
// border: the corners keep their size, the edges stretch along one axis, the
// centre along both. Anchor (0.5, 0.5).
//
// The cap insets are the stretchable centre as a rectangle in the image's own
// pixels, origin top-left (as image editors show it). An empty rectangle means
// the middle third on both axes; one reaching outside the image is clipped to
// it. The content size is the preferred size, the image's size until set.
// When the preferred size is smaller than the two borders together, the
// borders shrink in proportion and the centre gets nothing.
#include <array>
#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/SpriteFrame.h"

namespace preflight {

class TextureCache;

class NineSliceSprite : public Node {
 public:
  struct Slice {
    Rect source;  // texture pixels, origin top-left
    Rect dest;    // the node's own units, origin bottom-left
  };

  // nullptr when the image cannot be loaded.
  static std::shared_ptr<NineSliceSprite> create(TextureCache& textures, const std::string& file,
                                                 Rect capInsets);
  static std::shared_ptr<NineSliceSprite> createWithSpriteFrame(std::shared_ptr<SpriteFrame> frame,
                                                                Rect capInsets);
  NineSliceSprite() { setDefaultAnchor({0.5, 0.5}); }

  void setPreferredSize(Size s) { setContentSize(s); }
  Size preferredSize() const { return contentSize(); }
  // The insets as used (clipped, or the middle third for an empty rectangle).
  Rect capInsets() const { return insets_; }
  Size originalSize() const { return frame_ ? Size{frame_->rect.width, frame_->rect.height} : Size{}; }
  const std::shared_ptr<SpriteFrame>& spriteFrame() const { return frame_; }

  // Row by row from the top, left to right; slices of no width or height are
  // left out. For frames stored rotated the source rectangles are in the
  // frame's unrotated pixels, relative to the frame.
  std::vector<Slice> slices() const;

  const char* kindName() const override { return "NineSlice"; }
  std::string describe() const override;

 private:
  void setFrame(std::shared_ptr<SpriteFrame> frame, Rect capInsets);
  std::shared_ptr<SpriteFrame> frame_;
  Rect insets_;
};

}  // namespace preflight
