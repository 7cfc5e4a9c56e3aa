/*
 * Holds a picture as rows of float pixels with straight alpha and paints shapes and text onto it.
 * Circles and rounded rectangles are tests handed to fillShape, which works out how much of a
 * pixel is covered; drawText places whole pixels. Both end in blend, which clips to the canvas and
 * composites over what is there, so callers may draw past the edges. rgba8 turns the result into
 * bytes at the end.
 */
#include "Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace preflight::examples {

// Clamps t, so gradients may run past their ends; the artwork relies on this. Alpha is mixed as
// well.
Rgba mix(const Rgba& a, const Rgba& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Colours are given as 0 to 255 but alpha as 0 to 1, and nothing is clamped here.
Rgba rgb(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// The product is computed as int, so width * height must fit in one and not be negative.
Canvas::Canvas(int width, int height, Rgba fill)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width * height), fill) {}

void Canvas::blend(int x, int y, const Rgba& c, float coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  Rgba& d = px_[static_cast<std::size_t>(y * w_ + x)];
  float sa = c.a * std::clamp(coverage, 0.0f, 1.0f);
  // Source-over for colours not multiplied by alpha, hence the division by oa. Half-opaque white
  // over opaque black gives grey 0.5 at alpha 1; over a clear pixel it stays white at alpha 0.5.
  float oa = sa + d.a * (1 - sa);
  // Nothing visible is left, and dividing by oa would be a division by zero.
  if (oa <= 0) {
    d = {};
    return;
  }
  d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
  d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
  d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
  d.a = oa;
}

// Smooths edges by testing 16 points per pixel, at 1/8, 3/8, 5/8 and 7/8 each way; 4 hits give a
// coverage of 0.25. The colour is asked for once, at the pixel's centre, which may lie outside the
// shape. The whole canvas is scanned however small the shape is.
void Canvas::fillShape(const std::function<bool(float, float)>& inside,
                       const std::function<Rgba(float, float)>& colour) {
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) ++hits;
      if (hits) blend(x, y, colour(x + 0.5f, y + 0.5f), hits / 16.0f);
    }
  }
}

void Canvas::fillCircle(float cx, float cy, float radius, const Rgba& c) {
  fillShape([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; },
            [=](float, float) { return c; });
}

bool insideRoundRect(float x, float y, float x0, float y0, float x1, float y1, float radius) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  // How far the point lies past the corner centres, 0 along the straight sides. In a 20 by 20 box
  // with radius 5, (1, 10) gives 4 and 0 and is inside; (1, 1) gives 4 and 4, and 32 > 25 puts it
  // outside. The radius should not exceed half the shorter side.
  float dx = std::max({x0 + radius - x, 0.0f, x - (x1 - radius)});
  float dy = std::max({y0 + radius - y, 0.0f, y - (y1 - radius)});
  return dx * dx + dy * dy <= radius * radius;
}

void Canvas::fillRoundRect(float x0, float y0, float x1, float y1, float radius,
                           const std::function<Rgba(float, float)>& colour) {
  fillShape([=](float x, float y) { return insideRoundRect(x, y, x0, y0, x1, y1, radius); }, colour);
}

namespace {

// Our own 5x7 letter shapes, one text row per grid row.
const std::map<char, std::array<const char*, 7>>& glyphs() {
  // Built on first use. Rows must be 5 characters long, since drawText reads columns 0 to 4
  // unchecked.
  static const std::map<char, std::array<const char*, 7>> g = {
      {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
      {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
      {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
      {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
      {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
      {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
      {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
      {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
      {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
      {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
      {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
      {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
      {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
      {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
      {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
      {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
      {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
  };
  return g;
}

}  // namespace

int Canvas::textWidth(const std::string& text, int scale) {
  // Characters advance 6 columns, and the gap after the last is taken off: "DEMO" at scale 4 is 96
  // - 4 = 92. Empty text would otherwise come out negative.
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

void Canvas::drawText(const std::string& text, int x, int y, int scale,
                      const std::function<Rgba(float, float)>& colour) {
  int penX = x;
  for (char ch : text) {
    // Throws std::out_of_range for a character without a glyph, lower-case letters included, with
    // the text before it already painted.
    const auto& rows = glyphs().at(ch);
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx)
        if (rows[static_cast<std::size_t>(gy)][gx] == '#')
          for (int py = 0; py < scale; ++py)
            for (int px = 0; px < scale; ++px) {
              int cx = penX + gx * scale + px, cy = y + gy * scale + py;
              // The colour gets the pixel's corner here, not its centre as in fillShape.
              blend(cx, cy, colour(static_cast<float>(cx), static_cast<float>(cy)));
            }
    penX += 6 * scale;
  }
}

std::vector<std::uint8_t> Canvas::rgba8() const {
  std::vector<std::uint8_t> out;
  out.reserve(px_.size() * 4);
  // Clamps before scaling so that the byte cannot wrap, and rounds to nearest: 0.5 becomes 128.
  auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  for (const auto& p : px_) {
    out.push_back(q(p.r));
    out.push_back(q(p.g));
    out.push_back(q(p.b));
    out.push_back(q(p.a));
  }
  return out;
}

}  // namespace preflight::examples
