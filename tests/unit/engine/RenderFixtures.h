/*
 * Gives pixel tests their input and their yardstick. Textures are built texel by texel from a
 * function, and near compares two colours with a small tolerance. RenderScene owns the platform,
 * the running scene and the renderer: a test adds nodes to scene, calls draw, then reads pixels
 * with at. Since at reads the last drawn frame, a change to the scene shows only after another
 * draw.
 */
#pragma once
// Small generated textures and a scene drawn by the software renderer, for
// checking colours at known pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "TestPlatform.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/render/SoftwareRenderer.h"

namespace preflight {

inline std::ostream& operator<<(std::ostream& os, const Color4B& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace test {

constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kYellow{255, 255, 0, 255};
constexpr Color4B kCyan{0, 255, 255, 255};
constexpr Color4B kMagenta{255, 0, 255, 255};

// Calls at once per texel, left to right and top row first, so y == 0 is the top of the image. The
// texel at (x, y) ends up at byte (y * w + x) * 4, in the order r, g, b, a.
inline std::shared_ptr<Texture> makeTexture(int w, int h, const std::function<Color4B(int x, int y)>& at) {
  Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Color4B c = at(x, y);
      img.rgba +=
          {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
    }
  return std::make_shared<Texture>("generated", "/res/generated", std::move(img));
}

inline std::shared_ptr<Texture> solid(int w, int h, Color4B c) {
  return makeTexture(w, h, [c](int, int) { return c; });
}

// Colours equal within `tolerance` on every channel.
inline ::testing::AssertionResult near(Color4B got, Color4B want, int tolerance = 1) {
  // The largest difference of the four decides: (254, 0, 3, 255) against red gives 3 and fails at
  // the default tolerance of 1.
  int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                    std::abs(got.a - want.a)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  std::ostringstream os;
  os << "got " << got << ", want " << want;
  return ::testing::AssertionFailure() << os.str();
}

// A running scene in a frame of the given pixels and design size (no-border),
// drawn on demand.
class RenderScene {
 public:
  explicit RenderScene(Size frame = {200, 100}, Size design = {200, 100},
                       Sampling sampling = Sampling::Nearest) {
    t.engine.director().setFrameSize(frame);
    t.engine.director().setDesignResolutionSize(design.width, design.height, ResolutionPolicy::NoBorder);
    RenderOptions options;
    options.sampling = sampling;
    renderer = std::make_unique<SoftwareRenderer>(t.files, t.clock, options);
    t.engine.director().runWithScene(scene);
  }
  const Framebuffer& draw() {
    renderer->drawFrame(t.engine.director());
    return renderer->framebuffer();
  }
  Color4B at(int x, int y) const { return renderer->framebuffer().pixel(x, y); }

  // Declared first, so destroyed last: the renderer is built on its files and clock.
  TestPlatform t;
  std::shared_ptr<Scene> scene = Scene::create();
  std::unique_ptr<SoftwareRenderer> renderer;
};

}  // namespace test
}  // namespace preflight
