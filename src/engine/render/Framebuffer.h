#pragma once
// An RGBA8888 picture in memory (rows top first, straight alpha) and the two
// ways the software renderer puts colour into it: a filled rectangle and a
// textured rectangle, both blended source-over. Any thread, but one at a time.
//
// Coordinates are pixels, origin top-left, y downwards. A pixel is painted when
// its centre lies inside the rectangle and inside the clip; edges are not
// anti-aliased. A PixelRect keeps its orientation: its `left` edge is where the
// source's left edge goes, so right < left (or bottom < top) mirrors the source.
#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

namespace preflight {

enum class Sampling { Nearest, Bilinear };

struct PixelRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// The part of a texture to draw. `frame` is where an image lies in the texture
// (SpriteFrame::rect: the image's own width and height; a rotated image is
// stored a quarter turn clockwise and covers height x width texels). `part` is
// the rectangle of that image to draw, in the image's unrotated pixels, origin
// top-left. Sampling never reads outside `part`, so neighbouring images of a
// sheet and neighbouring slices of a nine-slice image do not bleed in.
struct TextureRegion {
  const std::uint8_t* rgba = nullptr;  // the whole texture, RGBA8888, rows top first
  int width = 0;
  int height = 0;
  Rect frame;
  bool rotated = false;
  Rect part;
};

struct Paint {
  Color3B tint;      // multiplies the source colour
  double alpha = 1;  // multiplies the source alpha, 0..1
  Sampling sampling = Sampling::Bilinear;
};

class Framebuffer {
 public:
  // Sizes below 0 count as 0. The content is undefined until cleared.
  void resize(int width, int height);
  void clear(Color4B color);
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  // Transparent black outside the picture.
  Color4B pixel(int x, int y) const;

  // `clip` limits painting further; pass the whole picture for none.
  void fillRect(PixelRect rect, PixelRect clip, Color3B color, double alpha);
  void drawTexture(const TextureRegion& source, PixelRect dest, PixelRect clip, const Paint& paint);

  PixelRect bounds() const { return {0, 0, static_cast<double>(width_), static_cast<double>(height_)}; }

 private:
  struct Span {
    int first = 0;
    int last = -1;  // inclusive; last < first when empty
  };
  // Pixels whose centres lie within [a, b) (either order) and the clip, on one axis.
  static Span covered(double a, double b, double clipA, double clipB, int size);
  // Source-over of a premultiplied colour (0..255) with coverage a (0..1).
  void blend(std::size_t at, float r, float g, float b, float a);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace preflight
