#pragma once
// A small RGBA drawing surface for the sample artwork: straight (not
// premultiplied) alpha, "over" compositing, shapes sampled 4x4 per pixel so
// their edges are smooth.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace preflight::examples {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // 0..1
};

Rgba mix(const Rgba& a, const Rgba& b, float t);
Rgba rgb(int r, int g, int b, float a = 1.0f);

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = {});
  int width() const { return w_; }
  int height() const { return h_; }
  Rgba at(int x, int y) const { return px_[static_cast<std::size_t>(y * w_ + x)]; }
  void set(int x, int y, const Rgba& c) { px_[static_cast<std::size_t>(y * w_ + x)] = c; }
  // Composites c over the pixel with the given coverage (0..1).
  void blend(int x, int y, const Rgba& c, float coverage = 1.0f);

  // Fills every pixel whose inside(x, y) holds (at subpixel positions), in the
  // colour that colour(x, y) gives.
  void fillShape(const std::function<bool(float, float)>& inside,
                 const std::function<Rgba(float, float)>& colour);
  void fillCircle(float cx, float cy, float radius, const Rgba& c);
  void fillRoundRect(float x0, float y0, float x1, float y1, float radius,
                     const std::function<Rgba(float, float)>& colour);
  // Blocky capitals, digits, "." and "+" from a 5x7 grid, each cell `scale` pixels.
  void drawText(const std::string& text, int x, int y, int scale,
                const std::function<Rgba(float, float)>& colour);
  static int textWidth(const std::string& text, int scale);

  // 8-bit RGBA rows, top row first.
  std::vector<std::uint8_t> rgba8() const;

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

bool insideRoundRect(float x, float y, float x0, float y0, float x1, float y1, float radius);

void writePng(const Canvas& c, const std::string& path);
void writeJpeg(const Canvas& c, const std::string& path, int quality);

}  // namespace preflight::examples
