/*
 * Paints the pictures in code, each function filling a new Canvas from back to front and returning
 * it. Later shapes blend over earlier ones, so the order of the drawing calls is part of each
 * picture. Coordinates are pixels from the top left with y growing downwards. Sizes and colours
 * are constants, apart from the logo's ribbon and the spinner's arguments, and the star positions
 * come from a fixed seed.
 */
#include "Artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace preflight::examples {

namespace {

constexpr float kPi = 3.14159265f;

// A fixed pseudo-random sequence, so the stars land in the same places each time.
struct Lcg {
  std::uint32_t s;
  // Gives a value from 0 up to but not including 1. The state wraps at 32 bits; dropping its low 8
  // bits leaves 24, which a float holds exactly. Seed 7 first gives 4006077 / 16777216, about
  // 0.239.
  float next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
  }
};

// The height of a hill line at x, within a1 + a2 of base: the first layer below stays between 322
// and 438. Smaller values are higher on the canvas.
float ridge(float x, float base, float a1, float f1, float a2, float f2, float phase) {
  return base + a1 * std::sin(x * f1 + phase) + a2 * std::sin(x * f2 + phase * 1.7f);
}

}  // namespace

Canvas background() {
  const int w = 1136, h = 640;
  Canvas c(w, h);
  const Rgba top = rgb(14, 20, 52), mid = rgb(64, 48, 110), low = rgb(236, 140, 84);
  for (int y = 0; y < h; ++y) {
    float t = static_cast<float>(y) / h;
    // The colours meet at 45% of the height, row 288, and low is reached at 70%, row 448. Below
    // that mix clamps t, so the sky stays low.
    Rgba sky = t < 0.45f ? mix(top, mid, t / 0.45f) : mix(mid, low, (t - 0.45f) / 0.25f);
    for (int x = 0; x < w; ++x) c.set(x, y, sky);
  }
  Lcg rng{7};
  for (int i = 0; i < 160; ++i) {
    // Four numbers are drawn per star, in the order x, y, radius, opacity; another draw in between
    // would move the stars that follow.
    float x = rng.next() * w, y = rng.next() * h * 0.5f, r = 0.6f + rng.next() * 1.2f;
    c.fillCircle(x, y, r, rgb(255, 250, 235, 0.5f + rng.next() * 0.5f));
  }
  // Six faint discs with radii from 124 down to 54 overlap, so the glow builds up to about 26%
  // next to the sun.
  for (int k = 6; k >= 1; --k) c.fillCircle(300, 300, 40.0f + k * 14.0f, rgb(255, 214, 150, 0.05f));
  c.fillCircle(300, 300, 40, rgb(255, 236, 200));
  struct Layer {
    float base, a1, f1, a2, f2, phase;
    Rgba colour;
  };
  const Layer layers[] = {{380, 40, 0.006f, 18, 0.021f, 0.3f, rgb(82, 54, 104)},
                          {440, 30, 0.009f, 14, 0.027f, 2.1f, rgb(50, 34, 78)},
                          {520, 20, 0.013f, 8, 0.041f, 4.0f, rgb(24, 18, 44)}};
  for (const auto& l : layers) {
    // Fills from the ridge down to the canvas edge. Crests above base keep the plain layer colour,
    // because mix clamps the negative t.
    c.fillShape([&](float x, float y) { return y >= ridge(x, l.base, l.a1, l.f1, l.a2, l.f2, l.phase); },
                [&](float, float y) { return mix(l.colour, rgb(10, 8, 20), (y - l.base) / 300); });
  }
  return c;
}

Canvas logo(const std::string& ribbon) {
  const std::string word = "VANTREL";
  const int scale = 8, pad = 14;
  // For the word this is 7 * 6 * 8 - 8 + 28 = 356 pixels wide and 84 high, or 118 with a ribbon.
  // The ribbon does not widen it: its box fits up to 17 characters.
  const int w = Canvas::textWidth(word, scale) + 2 * pad, h = 7 * scale + 2 * pad + (ribbon.empty() ? 0 : 34);
  Canvas c(w, h);
  auto solid = [](Rgba col) { return [col](float, float) { return col; }; };
  // The shadow is the word stamped at 49 offsets within a radius of 4, dense in the middle and
  // faint at the rim. It reaches 8 pixels past the word, which pad must cover.
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx)
      if (dx * dx + dy * dy <= 16)
        c.drawText(word, pad + dx + 3, pad + dy + 4, scale, solid(rgb(20, 10, 30, 0.18f)));
  // Stamping the word up to 3 pixels each way leaves a dark rim once the face is drawn over it.
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) c.drawText(word, pad + dx, pad + dy, scale, solid(rgb(58, 24, 12)));
  const float textTop = pad, textBottom = pad + 7.0f * scale;
  c.drawText(word, pad, pad, scale, [&](float, float y) {
    float t = (y - textTop) / (textBottom - textTop);
    // The two gradients do not meet in colour, which gives a hard line across the letters at y =
    // 42.
    return t < 0.5f ? mix(rgb(255, 246, 196), rgb(255, 200, 70), t * 2)
                    : mix(rgb(240, 150, 40), rgb(190, 90, 20), (t - 0.5f) * 2);
  });
  if (!ribbon.empty()) {
    int rw = Canvas::textWidth(ribbon, 3) + 28, rx = w - rw - pad, ry = h - 36;
    c.fillRoundRect(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rx + rw),
                    static_cast<float>(ry + 30), 8, solid(rgb(32, 150, 140)));
    c.drawText(ribbon, rx + 14, ry + 5, 3, solid(rgb(255, 255, 255)));
  }
  return c;
}

Canvas badge() {
  Canvas c(112, 56);
  c.fillRoundRect(1, 1, 111, 55, 12, [](float, float) { return rgb(255, 255, 255, 0.9f); });
  c.fillRoundRect(5, 5, 107, 51, 9,
                  [](float, float y) { return mix(rgb(190, 40, 50), rgb(120, 16, 30), y / 56); });
  // The text is 92 wide, so it starts at x = 10; 28 high from y = 14, it is centred that way too.
  int tw = Canvas::textWidth("DEMO", 4);
  c.drawText("DEMO", (112 - tw) / 2, 14, 4, [](float, float) { return rgb(255, 255, 255); });
  return c;
}

Canvas barFrame() {
  // Drawn over the bar and 7 units above its centre: a gleam along the upper
  // edge, clear everywhere else so the fill shows through.
  const int w = 620, h = 34;
  Canvas c(w, h);
  c.fillShape([&](float x, float y) { return insideRoundRect(x, y, 30, 5, w - 30.0f, 11, 3); },
              [&](float x, float) {
                // Fades in over 120 pixels from both ends: opacity is 0 at x = 30, 0.175 at x = 90
                // and 0.35 from x = 150.
                float edge = std::min(x - 30, w - 30 - x) / 120;
                return rgb(255, 244, 214, 0.35f * std::min(edge, 1.0f));
              });
  return c;
}

Canvas barOverlay() {
  const int w = 166, h = 61;
  Canvas c(w, h);
  c.fillShape(
      [&](float x, float y) {
        // A plate with a hole of 90 by 21 pixels. The trim below cuts out the same rectangle, so
        // the two must change together.
        return insideRoundRect(x, y, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 26) &&
               !insideRoundRect(x, y, 38, 20, w - 38.0f, 41, 9);
      },
      [&](float, float y) {
        float t = y / h;
        return t < 0.5f ? mix(rgb(60, 40, 70, 0.85f), rgb(30, 20, 40, 0.85f), t * 2)
                        : mix(rgb(30, 20, 40, 0.85f), rgb(70, 44, 60, 0.85f), (t - 0.5f) * 2);
      });
  c.fillShape(
      [&](float x, float y) {
        return insideRoundRect(x, y, 34, 16, w - 34.0f, 45, 12) &&
               !insideRoundRect(x, y, 38, 20, w - 38.0f, 41, 9);
      },
      [](float, float) { return rgb(240, 200, 120); });
  return c;
}

Canvas barFill() {
  const int w = 88, h = 19;
  Canvas c(w, h);
  for (int y = 0; y < h; ++y) {
    float t = static_cast<float>(y) / (h - 1);
    Rgba col = t < 0.35f ? mix(rgb(255, 250, 200), rgb(255, 210, 80), t / 0.35f)
                         : mix(rgb(255, 190, 50), rgb(220, 110, 20), (t - 0.35f) / 0.65f);
    // The outer columns are darkened as end caps; they lie outside the nine-slice centre, so
    // stretching leaves them one pixel wide.
    for (int x = 0; x < w; ++x) c.set(x, y, (x == 0 || x == w - 1) ? mix(col, rgb(120, 60, 10), 0.6f) : col);
  }
  return c;
}

Canvas bottomBand() {
  const int w = 64, h = 130;
  Canvas c(w, h);
  for (int y = 0; y < h; ++y) {
    float t = static_cast<float>(y) / (h - 1);
    // Squaring t keeps the upper part faint: about 0.2 opacity halfway down, 0.8 in the last row.
    for (int x = 0; x < w; ++x) c.set(x, y, rgb(8, 6, 16, 0.8f * t * t));
  }
  return c;
}

Canvas spinnerFrame(int index, int count, int size) {
  Canvas c(size, size);
  const float centre = size / 2.0f, orbit = size * 0.34f;
  for (int k = 0; k < count; ++k) {
    // The dot at the head is brightest; those behind it fade.
    int behind = (index - k + count) % count;
    float fade = 1.0f - static_cast<float>(behind) / count;
    // The quarter turn back puts dot 0 at the top; as y grows downwards, the dots run clockwise.
    float angle = 2 * kPi * k / count - kPi / 2;
    float r = size * (0.05f + 0.05f * fade);
    c.fillCircle(centre + orbit * std::cos(angle), centre + orbit * std::sin(angle), r,
                 mix(rgb(255, 190, 90, 0.25f), rgb(255, 250, 220), fade * fade));
  }
  return c;
}

}  // namespace preflight::examples
