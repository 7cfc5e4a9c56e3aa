#include "engine/render/Framebuffer.h"

#include <algorithm>
#include <cmath>

namespace preflight {
namespace {

// One axis of a texture lookup: the two texels to mix and the weight of the second.
struct Tap {
  int i0 = 0;
  int i1 = 0;
  float w = 0;
};

// Texel indices [lo, hi] that a source range [a, b] in texel units covers,
// kept inside the texture.
void texelRange(double a, double b, int size, int& lo, int& hi) {
  lo = std::clamp(static_cast<int>(std::floor(a)), 0, size - 1);
  hi = std::clamp(static_cast<int>(std::ceil(b)) - 1, 0, size - 1);
  if (hi < lo) hi = lo;
}

Tap tap(double t, int lo, int hi, Sampling sampling) {
  if (sampling == Sampling::Nearest) {
    int i = std::clamp(static_cast<int>(std::floor(t)), lo, hi);
    return {i, i, 0};
  }
  double s = t - 0.5;  // texel centres lie at i + 0.5
  double f = std::floor(s);
  int i0 = static_cast<int>(f);
  return {std::clamp(i0, lo, hi), std::clamp(i0 + 1, lo, hi), static_cast<float>(s - f)};
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

void Framebuffer::resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  rgba_.resize(static_cast<std::size_t>(width_) * height_ * 4);
}

void Framebuffer::clear(Color4B c) {
  for (std::size_t i = 0; i < rgba_.size(); i += 4) {
    rgba_[i] = c.r;
    rgba_[i + 1] = c.g;
    rgba_[i + 2] = c.b;
    rgba_[i + 3] = c.a;
  }
}

Color4B Framebuffer::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  const std::uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

Framebuffer::Span Framebuffer::covered(double a, double b, double clipA, double clipB, int size) {
  double lo = std::max({std::min(a, b), std::min(clipA, clipB), 0.0});
  double hi = std::min({std::max(a, b), std::max(clipA, clipB), static_cast<double>(size)});
  // NaN from a degenerate transform fails every comparison: paint nothing.
  if (!(lo < hi)) return {};
  return {static_cast<int>(std::ceil(lo - 0.5)), static_cast<int>(std::ceil(hi - 0.5)) - 1};
}

void Framebuffer::blend(std::size_t at, float r, float g, float b, float a) {
  if (a <= 0) return;
  std::uint8_t* p = &rgba_[at];
  float da = p[3] / 255.0f;
  float keep = da * (1 - a);
  float outA = a + keep;
  p[0] = toByte((r + p[0] * keep) / outA);
  p[1] = toByte((g + p[1] * keep) / outA);
  p[2] = toByte((b + p[2] * keep) / outA);
  p[3] = toByte(outA * 255);
}

void Framebuffer::fillRect(PixelRect rect, PixelRect clip, Color3B c, double alpha) {
  float a = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
  if (a <= 0) return;
  Span xs = covered(rect.left, rect.right, clip.left, clip.right, width_);
  Span ys = covered(rect.top, rect.bottom, clip.top, clip.bottom, height_);
  for (int y = ys.first; y <= ys.last; ++y)
    for (int x = xs.first; x <= xs.last; ++x)
      blend((static_cast<std::size_t>(y) * width_ + x) * 4, c.r * a, c.g * a, c.b * a, a);
}

void Framebuffer::drawTexture(const TextureRegion& src, PixelRect dest, PixelRect clip, const Paint& paint) {
  float alpha = static_cast<float>(std::clamp(paint.alpha, 0.0, 1.0));
  if (!src.rgba || src.width <= 0 || src.height <= 0 || src.part.width <= 0 || src.part.height <= 0 ||
      alpha <= 0)
    return;
  Span xs = covered(dest.left, dest.right, clip.left, clip.right, width_);
  Span ys = covered(dest.top, dest.bottom, clip.top, clip.bottom, height_);
  if (xs.last < xs.first || ys.last < ys.first) return;

  const Rect& f = src.frame;
  const Rect& part = src.part;
  // The destination's x axis walks the image's u (left to right), its y axis
  // the image's v (top to bottom). Unrotated, u runs along texture x; rotated a
  // quarter clockwise, u runs along texture y and v against texture x.
  double uBase = src.rotated ? f.y : f.x;
  int uLo, uHi, vLo, vHi;
  texelRange(uBase + part.x, uBase + part.maxX(), src.rotated ? src.height : src.width, uLo, uHi);
  if (src.rotated)
    texelRange(f.x + f.height - part.maxY(), f.x + f.height - part.y, src.width, vLo, vHi);
  else
    texelRange(f.y + part.y, f.y + part.maxY(), src.height, vLo, vHi);

  std::vector<Tap> uTaps(static_cast<std::size_t>(xs.last - xs.first + 1));
  for (int x = xs.first; x <= xs.last; ++x) {
    double u = part.x + (x + 0.5 - dest.left) / (dest.right - dest.left) * part.width;
    uTaps[static_cast<std::size_t>(x - xs.first)] = tap(uBase + u, uLo, uHi, paint.sampling);
  }

  const float tr = paint.tint.r / 255.0f, tg = paint.tint.g / 255.0f, tb = paint.tint.b / 255.0f;
  const std::uint8_t* tex = src.rgba;
  auto texel = [&](int tx, int ty) { return tex + (static_cast<std::size_t>(ty) * src.width + tx) * 4; };
  for (int y = ys.first; y <= ys.last; ++y) {
    double v = part.y + (y + 0.5 - dest.top) / (dest.bottom - dest.top) * part.height;
    Tap vt = tap(src.rotated ? f.x + f.height - v : f.y + v, vLo, vHi, paint.sampling);
    std::size_t row = static_cast<std::size_t>(y) * width_;
    for (int x = xs.first; x <= xs.last; ++x) {
      const Tap& ut = uTaps[static_cast<std::size_t>(x - xs.first)];
      const Tap& xt = src.rotated ? vt : ut;
      const Tap& yt = src.rotated ? ut : vt;
      const std::uint8_t* q[4] = {texel(xt.i0, yt.i0), texel(xt.i1, yt.i0), texel(xt.i0, yt.i1),
                                  texel(xt.i1, yt.i1)};
      const float w[4] = {(1 - xt.w) * (1 - yt.w), xt.w * (1 - yt.w), (1 - xt.w) * yt.w, xt.w * yt.w};
      // Mix premultiplied, so transparent texels add no colour at the edges.
      float r = 0, g = 0, b = 0, a = 0;
      for (int k = 0; k < 4; ++k) {
        float wa = w[k] * q[k][3];
        r += q[k][0] * wa;
        g += q[k][1] * wa;
        b += q[k][2] * wa;
        a += wa;
      }
      float cover = a / 255.0f * alpha;
      float scale = alpha / 255.0f;
      blend((row + x) * 4, r * scale * tr, g * scale * tg, b * scale * tb, cover);
    }
  }
}

}  // namespace preflight
