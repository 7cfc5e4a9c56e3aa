#include "engine/render/ScenePainter.h"

#include <algorithm>
#include <cmath>

#include "engine/FillBar.h"
#include "engine/Label.h"
#include "engine/LayerColor.h"
#include "engine/NineSliceSprite.h"
#include "engine/Sprite.h"
#include "engine/VideoPlayer.h"
#include "engine/render/TextRasterizer.h"

namespace preflight {
namespace {

// A rectangle in a node's units (origin bottom-left) in pixels: the rectangle's
// top edge becomes `top`, so a mirroring transform mirrors the picture.
PixelRect toPixels(const Affine& t, Rect r) {
  return {t.sx * r.x + t.tx, t.sy * r.maxY() + t.ty, t.sx * r.maxX() + t.tx, t.sy * r.y + t.ty};
}

PixelRect intersect(PixelRect a, PixelRect b) {
  return {std::max(std::min(a.left, a.right), std::min(b.left, b.right)),
          std::max(std::min(a.top, a.bottom), std::min(b.top, b.bottom)),
          std::min(std::max(a.left, a.right), std::max(b.left, b.right)),
          std::min(std::max(a.top, a.bottom), std::max(b.top, b.bottom))};
}

TextureRegion regionOf(const SpriteFrame& f, Rect part) {
  const Texture& tex = *f.texture;
  return {reinterpret_cast<const std::uint8_t*>(tex.pixels().data()),
          tex.width(),
          tex.height(),
          f.rect,
          f.rotated,
          part};
}

}  // namespace

void ScenePainter::paint(const Node& root, const Affine& rootToPixels) {
  // The root's own placement counts like any node's: a scene sits at (0, 0).
  videos_.clear();
  walk(root, rootToPixels, 1.0);
  // A native player's view lies over the whole game view; so do ours.
  if (videoWidgets_ == VideoWidgets::Drawn)
    for (const auto& v : videos_) drawVideo(*v.node, v.t, v.opacity);
}

void ScenePainter::walk(const Node& node, const Affine& parentToPixels, double parentOpacity) {
  if (!node.isVisible()) return;
  const Affine t = parentToPixels.compose(node.nodeToParent());
  const double opacity = parentOpacity * node.opacity() / 255.0;
  const auto& kids = node.children();
  std::size_t i = 0;
  for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) walk(*kids[i], t, opacity);
  drawContent(node, t, opacity, fb_.bounds());
  for (; i < kids.size(); ++i) walk(*kids[i], t, opacity);
}

Paint ScenePainter::paintFor(const Node& node, double opacity) const {
  return {node.color(), opacity, sampling_};
}

void ScenePainter::drawContent(const Node& node, const Affine& t, double opacity, PixelRect clip) {
  if (opacity <= 0) return;
  if (auto* s = dynamic_cast<const Sprite*>(&node)) return drawSprite(*s, t, opacity, clip);
  if (auto* n = dynamic_cast<const NineSliceSprite*>(&node)) return drawNineSlice(*n, t, opacity, clip);
  if (auto* b = dynamic_cast<const FillBar*>(&node)) return drawFillBar(*b, t, opacity, clip);
  if (auto* l = dynamic_cast<const Label*>(&node)) return drawLabel(*l, t, opacity, clip);
  if (auto* v = dynamic_cast<const VideoPlayer*>(&node)) {
    videos_.push_back({v, t, opacity});
    return;
  }
  if (dynamic_cast<const LayerColor*>(&node)) {
    Size s = node.contentSize();
    fb_.fillRect(toPixels(t, {0, 0, s.width, s.height}), clip, node.color(), opacity);
  }
}

void ScenePainter::drawSprite(const Sprite& s, const Affine& t, double opacity, PixelRect clip) {
  const auto& f = s.spriteFrame();
  if (!f || !f->texture) return;
  // The trimmed image sits inside the untrimmed box, its centre moved by the
  // offset (units, y upwards).
  Rect dest{(f->originalSize.width - f->rect.width) / 2 + f->offset.x,
            (f->originalSize.height - f->rect.height) / 2 + f->offset.y, f->rect.width, f->rect.height};
  fb_.drawTexture(regionOf(*f, {0, 0, f->rect.width, f->rect.height}), toPixels(t, dest), clip,
                  paintFor(s, opacity));
}

void ScenePainter::drawNineSlice(const NineSliceSprite& s, const Affine& t, double opacity, PixelRect clip) {
  const auto& f = s.spriteFrame();
  if (!f || !f->texture) return;
  const Paint paint = paintFor(s, opacity);
  for (const auto& slice : s.slices())
    fb_.drawTexture(regionOf(*f, slice.source), toPixels(t, slice.dest), clip, paint);
}

void ScenePainter::drawFillBar(const FillBar& bar, const Affine& t, double opacity, PixelRect clip) {
  const auto& image = bar.image();
  // The image is held, not parented: it is drawn in the bar's units, from the
  // bar's origin, with its own look on top of the bar's.
  if (!image || !image->isVisible()) return;
  Rect filled = bar.filledRect();
  if (filled.width <= 0 || filled.height <= 0) return;
  drawContent(*image, t, opacity * image->opacity() / 255.0, intersect(clip, toPixels(t, filled)));
}

void ScenePainter::drawLabel(const Label& label, const Affine& t, double opacity, PixelRect clip) {
  const double perUnitY = std::abs(t.sy);
  if (label.string().empty() || label.fontSize() <= 0 || !(perUnitY > 0)) return;
  const Vec2 anchor = label.anchorPoint();
  const int pixelSize = static_cast<int>(std::lround(std::min(label.fontSize() * perUnitY, 1e4)));
  const Image* img = text_.render(label.fontName(), pixelSize, label.string(), anchor.x);
  if (!img) return;
  // Units per rendered pixel: the size was rounded to whole pixels.
  const double unit = label.fontSize() / std::max(pixelSize, 1);
  const double tw = img->width * unit, th = img->height * unit;
  const Size box = label.contentSize();
  PixelRect dest = toPixels(t, {anchor.x * (box.width - tw), anchor.y * (box.height - th), tw, th});
  Paint paint = paintFor(label, opacity);
  if (std::abs(std::abs(t.sx) - perUnitY) < 1e-9 && t.sx > 0 && t.sy < 0) {
    // Drawn one rendered pixel to one frame pixel: snap to the pixel grid so the
    // glyphs stay as sharp as they were rendered.
    dest.left = std::round(dest.left);
    dest.top = std::round(dest.top);
    dest.right = dest.left + img->width;
    dest.bottom = dest.top + img->height;
    paint.sampling = Sampling::Nearest;
  }
  TextureRegion region{reinterpret_cast<const std::uint8_t*>(img->rgba.data()),
                       img->width,
                       img->height,
                       {0, 0, static_cast<double>(img->width), static_cast<double>(img->height)},
                       false,
                       {0, 0, static_cast<double>(img->width), static_cast<double>(img->height)}};
  fb_.drawTexture(region, dest, clip, paint);
}

void ScenePainter::drawVideo(const VideoPlayer& video, const Affine& t, double opacity) {
  auto picture = video.picture();
  if (!picture || picture->width() <= 0 || picture->height() <= 0) return;
  Size s = video.contentSize();
  PixelRect box = video.isFullScreenEnabled()
                      ? fb_.bounds()
                      : intersect(toPixels(t, {0, 0, s.width, s.height}), fb_.bounds());
  PixelRect dest = box;
  if (video.isKeepAspectRatioEnabled()) {
    // Fitted inside the box and centred, on black as a player shows it.
    fb_.fillRect(box, fb_.bounds(), {0, 0, 0}, opacity);
    double bw = box.right - box.left, bh = box.bottom - box.top;
    double k = std::min(bw / picture->width(), bh / picture->height());
    double w = picture->width() * k, h = picture->height() * k;
    dest = {box.left + (bw - w) / 2, box.top + (bh - h) / 2, box.left + (bw + w) / 2, box.top + (bh + h) / 2};
  }
  TextureRegion region{reinterpret_cast<const std::uint8_t*>(picture->pixels().data()),
                       picture->width(),
                       picture->height(),
                       {0, 0, picture->size().width, picture->size().height},
                       false,
                       {0, 0, picture->size().width, picture->size().height}};
  fb_.drawTexture(region, dest, fb_.bounds(), {video.color(), opacity, sampling_});
}

}  // namespace preflight
