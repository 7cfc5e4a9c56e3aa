#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/FillBar.h"
#include "engine/Label.h"
#include "engine/NineSliceSprite.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/render/SoftwareRenderer.h"
#include "support/TempDir.h"
#include "unit/engine/TestPlatform.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;

// The example app's artwork, served from memory under "/res/".
void loadExampleArtwork(test::MemoryFiles& files) {
  const fs::path res = fs::path(__FILE__).parent_path() / "../../../examples/app/res";
  for (auto& e : fs::recursive_directory_iterator(res / "image")) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files.files["/res/" + fs::relative(e.path(), res).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
}

// A loading screen in the middle of an update, laid out as the launcher lays
// out its own: background, logo, busy animation, version line, badge, the
// progress bar with its frame and overlay, the status and tip lines, the band.
struct SampleScreen {
  explicit SampleScreen(double percent) {
    loadExampleArtwork(t.files);
    auto& d = t.engine.director();
    d.setFrameSize({960, 540});
    d.setDesignResolutionSize(960, 540, ResolutionPolicy::NoBorder);
    RenderOptions options;
    options.clearColor = {255, 0, 255, 255};  // shows wherever nothing was drawn
    renderer = std::make_unique<SoftwareRenderer>(t.files, t.clock, options);

    auto& tex = t.engine.textures();
    const double w = 960, h = 540, cx = w / 2, cy = h / 2;
    auto bg = Sprite::create(tex, "image/ui/login/dldt.jpg");
    bg->setScale(std::max(w / bg->contentSize().width, h / bg->contentSize().height));
    bg->setPosition(cx, cy);
    scene->addChild(bg);
    auto logo = Sprite::create(tex, "image/ui/login/logo.png");
    logo->setPosition(732.97, 481.64);
    bg->addChild(logo);
    scene->addChild(label("50.00% (150KB/s)", 24, {255, 255, 255}, {cx, 93}), 10);
    t.engine.spriteFrames().addSpriteFramesWithFile("image/ui/effect/36.plist", "image/ui/effect/36.pvr.ccz");
    auto busy = Sprite::createWithSpriteFrameName(t.engine.spriteFrames(), "36/0003.png");
    busy->setPosition(cx, cy);
    scene->addChild(busy);
    auto version = label("1.0.0_3", 16, {255, 255, 255}, {w - 20, 25});
    version->setAnchorPoint({1, 0.5});
    scene->addChild(version, 10);
    auto badge = Sprite::create(tex, "image/ui/login/yjad.png");
    badge->setAnchorPoint({1, 0});
    badge->setPosition(w - 16, 46);
    scene->addChild(badge);

    auto barImage = NineSliceSprite::create(tex, "image/ui/login/jdt-5.png", {1, 0, 86, 19});
    barImage->setPreferredSize({w - 380, 19});
    bar = FillBar::create(barImage);
    bar->setPosition(cx, 93);
    bar->setPercent(percent);
    scene->addChild(bar);
    auto frame = Sprite::create(tex, "image/ui/login/jdt-1.png");
    frame->setPosition(cx, 100);
    scene->addChild(frame);
    auto overlay = NineSliceSprite::create(tex, "image/ui/login/jdt-2.png", {58, 20, 50, 10});
    overlay->setPreferredSize({w - 300, 61});
    overlay->setPosition(cx, 93);
    scene->addChild(overlay);
    scene->addChild(
        label("Tap the map to see where your friends are fighting.", 22, {249, 230, 203}, {cx, 50}), 10);
    auto band = Sprite::create(tex, "image/ui/login/dldtbg.png");
    band->setScaleX(w / band->contentSize().width);
    band->setAnchorPoint({0.5, 0});
    band->setPosition(cx, 0);
    scene->addChild(band);

    d.runWithScene(scene);
    renderer->drawFrame(d);
  }
  static std::shared_ptr<Label> label(std::string text, double size, Color3B color, Vec2 at) {
    auto l = Label::create(std::move(text), "", size, color);
    l->setPosition(at);
    return l;
  }
  const Framebuffer& fb() const { return renderer->framebuffer(); }

  test::TestPlatform t;
  std::shared_ptr<Scene> scene = Scene::create();
  std::shared_ptr<FillBar> bar;
  std::unique_ptr<SoftwareRenderer> renderer;
};

TEST(SampleLoadingScreen, CoversTheScreenAndFillsHalfTheBar) {
  SampleScreen half(50), empty(0);
  const Framebuffer& fb = half.fb();
  for (int y = 0; y < fb.height(); ++y)
    for (int x = 0; x < fb.width(); ++x)
      ASSERT_NE(fb.pixel(x, y), (Color4B{255, 0, 255, 255})) << x << "," << y;

  // The bar spans x 190..770 at rows about 437..456 (y 83.5..102.5 upwards); the
  // status text covers its middle. Half filled differs from empty on the left only.
  int leftDiffers = 0, rightDiffers = 0;
  for (int y = 440; y <= 453; ++y) {
    for (int x = 200; x < 330; ++x) leftDiffers += fb.pixel(x, y) != empty.fb().pixel(x, y);
    for (int x = 640; x < 760; ++x) rightDiffers += fb.pixel(x, y) != empty.fb().pixel(x, y);
  }
  EXPECT_GT(leftDiffers, 130 * 14 / 2);
  EXPECT_EQ(rightDiffers, 0);

  preflight::testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(half.renderer->writePng(dir / "sample.png", error)) << error;
  // For people who want to look at it: PREFLIGHT_RENDER_SAMPLE names where to put a copy.
  if (const char* out = std::getenv("PREFLIGHT_RENDER_SAMPLE")) {
    EXPECT_TRUE(half.renderer->writePng(out, error)) << error;
  }
}

}  // namespace
}  // namespace preflight
