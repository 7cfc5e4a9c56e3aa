/*
 * Cuts an image into a three by three grid and works out where each piece goes when the node is
 * resized. setFrame stores the inset rectangle, the middle cell, in source units from the top.
 * slices then pairs source and destination rectangles: corners keep their size while there is
 * room, and the middle row and column take up the rest.
 */
#include "engine/NineSliceSprite.h"

#include <algorithm>

#include "engine/TextureCache.h"

namespace preflight {

std::shared_ptr<NineSliceSprite> NineSliceSprite::create(TextureCache& textures, const std::string& file,
                                                         Rect capInsets) {
  auto texture = textures.addImage(file);
  if (!texture) return nullptr;
  return createWithSpriteFrame(SpriteFrame::fromTexture(std::move(texture)), capInsets);
}

std::shared_ptr<NineSliceSprite> NineSliceSprite::createWithSpriteFrame(std::shared_ptr<SpriteFrame> frame,
                                                                        Rect capInsets) {
  // The texture is required too, since describe reads its name through the frame.
  if (!frame || !frame->texture) return nullptr;
  auto s = std::make_shared<NineSliceSprite>();
  s->setFrame(std::move(frame), capInsets);
  return s;
}

void NineSliceSprite::setFrame(std::shared_ptr<SpriteFrame> frame, Rect c) {
  frame_ = std::move(frame);
  double w = frame_->rect.width, h = frame_->rect.height;
  if (c.width <= 0 || c.height <= 0) {
    // Insets without an area mean thirds: a 30x30 frame gets {10, 10, 10, 10}.
    c = {w / 3, h / 3, w / 3, h / 3};
  } else {
    double x0 = std::clamp(c.x, 0.0, w), y0 = std::clamp(c.y, 0.0, h);
    // Using x0 and y0 as lower bounds keeps the size from going negative. In a 30-wide frame, x 20
    // with width 20 is cut to width 10.
    double x1 = std::clamp(c.maxX(), x0, w), y1 = std::clamp(c.maxY(), y0, h);
    c = {x0, y0, x1 - x0, y1 - y0};
  }
  insets_ = c;
  // Resets the node to the frame's size, so a wanted size must be set after the frame.
  setContentSize({w, h});
}

std::vector<NineSliceSprite::Slice> NineSliceSprite::slices() const {
  std::vector<Slice> out;
  if (!frame_) return out;
  const Size orig = originalSize();
  const Size want = contentSize();
  // Source edges along each axis: 0, inset start, inset end, full.
  const std::array<double, 4> sx = {0, insets_.x, insets_.maxX(), orig.width};
  const std::array<double, 4> sy = {0, insets_.y, insets_.maxY(), orig.height};
  auto destEdges = [](const std::array<double, 4>& s, double total) {
    double lead = s[1], trail = s[3] - s[2];
    // Borders that do not fit shrink in proportion: 10 and 10 in a total of 15 become 7.5 each,
    // leaving no middle.
    double shrink = lead + trail > total && lead + trail > 0 ? total / (lead + trail) : 1;
    lead *= shrink;
    trail *= shrink;
    return std::array<double, 4>{0, lead, std::max(lead, total - trail), total};
  };
  const auto dx = destEdges(sx, want.width);
  const auto dyDown = destEdges(sy, want.height);  // from the top
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      // Source rows count from the top, destination y from the bottom. At height 100 with a top
      // border of 10, the top row starts at y 90.
      Rect dst{dx[col], want.height - dyDown[row + 1], dx[col + 1] - dx[col], dyDown[row + 1] - dyDown[row]};
      // Drops cells without area, such as the middle once the borders have shrunk, so the result
      // may hold fewer than nine slices.
      if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) continue;
      out.push_back({src, dst});
    }
  }
  return out;
}

std::string NineSliceSprite::describe() const {
  auto n = [](double v) { return std::to_string(static_cast<long>(v)); };
  std::string s = frame_ ? "texture=\"" + frame_->texture->name() + "\"" : "empty";
  return s + " insets=(" + n(insets_.x) + "," + n(insets_.y) + "," + n(insets_.width) + "," +
         n(insets_.height) + ")";
}

}  // namespace preflight
