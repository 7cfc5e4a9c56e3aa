#include "OpeningVideo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "MovieWriter.h"

namespace preflight::examples {

namespace {

// Coarse enough to keep the file small; gradients survive it without banding.
constexpr int kQuantiser = 6;

float smooth(float edge0, float edge1, float x) {
  float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

struct Lcg {
  std::uint32_t s;
  float next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
  }
};

// A hill line: its height at x, drifting sideways with time for a little parallax.
float hill(float x, float base, float amp, float freq, float phase) {
  return base + amp * std::sin(x * freq + phase) + amp * 0.4f * std::sin(x * freq * 2.7f + phase * 1.3f);
}

Rgba scaled(const Rgba& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

Canvas openingFrame(int index, const OpeningVideoFormat& f) {
  const float w = static_cast<float>(f.width), h = static_cast<float>(f.height);
  const float t = static_cast<float>(index) / static_cast<float>(std::max(1, f.frames - 1));  // 0..1
  Canvas c(f.width, f.height);

  // Sky: dusk going to night, warmest near the horizon under the sun.
  const float sunX = w * (0.62f + 0.08f * t), sunY = h * (0.36f + 0.40f * t), sunR = h * 0.09f;
  const Rgba top = mix(rgb(40, 44, 104), rgb(10, 12, 38), t),
             mid = mix(rgb(120, 70, 130), rgb(58, 36, 92), t);
  const Rgba low = mix(rgb(252, 170, 92), rgb(214, 96, 70), t), glow = rgb(255, 220, 150);
  for (int y = 0; y < f.height; ++y) {
    float v = static_cast<float>(y) / h;
    Rgba sky = v < 0.5f ? mix(top, mid, v / 0.5f) : mix(mid, low, (v - 0.5f) / 0.3f);
    for (int x = 0; x < f.width; ++x) {
      float d = std::hypot(x + 0.5f - sunX, y + 0.5f - sunY) / sunR;
      c.set(x, y, mix(sky, glow, 0.55f * std::exp(-(d - 1) * 0.45f)));
    }
  }

  // Stars come out as the sky darkens.
  Lcg rng{2024};
  const float starAlpha = smooth(0.25f, 0.85f, t);
  for (int i = 0; i < 70; ++i) {
    float x = rng.next() * w, y = rng.next() * h * 0.45f, twinkle = 0.6f + 0.4f * rng.next();
    if (starAlpha > 0)
      c.blend(static_cast<int>(x), static_cast<int>(y), rgb(255, 248, 230), starAlpha * twinkle);
  }

  // The sun's disc, its edge smoothed by distance.
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      float d = std::hypot(x + 0.5f - sunX, y + 0.5f - sunY);
      c.blend(x, y, rgb(255, 240, 205), std::clamp(sunR - d + 0.5f, 0.0f, 1.0f));
    }

  // Two hill lines in front of the sun, the nearer one drifting faster.
  struct Hills {
    float base, amp, freq, phase, drift;
    Rgba colour;
  };
  const Hills hills[] = {{0.74f * h, 0.05f * h, 0.011f, 0.8f, 0.25f, rgb(70, 44, 90)},
                         {0.84f * h, 0.04f * h, 0.017f, 2.6f, 0.6f, rgb(26, 18, 44)}};
  for (const auto& l : hills) {
    for (int x = 0; x < f.width; ++x) {
      float edge = hill(x + 0.5f, l.base, l.amp, l.freq, l.phase + l.drift * t);
      for (int y = std::max(0, static_cast<int>(edge)); y < f.height; ++y) {
        float cover = std::clamp(y + 1 - edge, 0.0f, 1.0f);
        c.blend(x, y, scaled(l.colour, 1 - 0.4f * (y - edge) / h), cover);
      }
    }
  }

  // The title fades in and rises into place.
  const std::string title = "VANTREL";
  const int scale = std::max(2, f.height / 45);
  const float titleAlpha = smooth(0.2f, 0.6f, t);
  if (titleAlpha > 0) {
    int tx = (f.width - Canvas::textWidth(title, scale)) / 2;
    int ty = static_cast<int>(h * 0.2f + (1 - titleAlpha) * h * 0.04f);
    c.drawText(title, tx + scale / 2, ty + scale / 2, scale,
               [&](float, float) { return rgb(12, 8, 24, 0.6f * titleAlpha); });
    c.drawText(title, tx, ty, scale, [&](float, float y) {
      Rgba gold = mix(rgb(255, 244, 210), rgb(240, 170, 80), (y - ty) / (7.0f * scale));
      gold.a = titleAlpha;
      return gold;
    });
  }

  // In from black and, for the hand-over to the loading screen, out to it.
  float light = smooth(0.0f, 0.12f, t) * (1 - smooth(0.9f, 1.0f, t));
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      Rgba p = scaled(c.at(x, y), light);
      p.a = 1;
      c.set(x, y, p);
    }
  return c;
}

void writeOpeningVideo(const std::filesystem::path& path, const OpeningVideoFormat& format) {
  MovieWriter movie(path, format.width, format.height, format.fps, kQuantiser);
  for (int i = 0; i < format.frames; ++i) movie.add(openingFrame(i, format));
  movie.finish();
}

}  // namespace preflight::examples
