// The splash images of the loading scene in a window (SDL's dummy driver): a
// click is a tap, so it ends the image on show at once, as a tap on a device.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/Sprite.h"
#include "engine/render/SdlWindowRenderer.h"
#include "unit/scene/SceneWorld.h"

namespace preflight {
namespace {

std::string imageOf(const std::shared_ptr<Node>& node) {
  auto sprite = std::dynamic_pointer_cast<Sprite>(node);
  return sprite && sprite->texture() ? sprite->texture()->name() : "";
}

TEST(SplashInAWindow, AClickShowsTheNextImageAtOnceAndClicksAfterTheSequenceDoNothing) {
  test::SceneWorld w({240, 135});  // small, so that each frame is drawn quickly
  w.addLoadingArt();
  w.addPng("a.png", {100, 100});
  w.addPng("b.png", {100, 100});
  w.settings.set("SPLASHIMAGES", TextList{"a.png", "b.png"});
  SdlWindowRenderer::Options options;
  options.videoDriver = "dummy";
  std::string error;
  auto window = SdlWindowRenderer::open(w.platform.fs, w.platform.clock, {240, 135}, error, options);
  ASSERT_TRUE(window) << error;
  const std::uint32_t id = window->windowId();
  w.engine.setRenderer(std::move(window));
  auto click = [id] {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.button = {type, 0, id,  0, SDL_BUTTON_LEFT, static_cast<Uint8>(type == SDL_MOUSEBUTTONDOWN),
                  1,    0, 120, 67};
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
  };

  auto us = w.module.load();
  int ends = 0;
  us->onSplashEnd = [&] { ++ends; };
  w.engine.director().runWithScene(us);
  w.engine.runFor(0.1);
  EXPECT_NE(imageOf(us->splash()).find("a.png"), std::string::npos);

  click();
  w.engine.runFor(1.0 / 30);
  EXPECT_NE(imageOf(us->splash()).find("b.png"), std::string::npos) << "the tap ended the first image";
  click();
  w.engine.runFor(1.0 / 30);
  EXPECT_EQ(us->splash(), nullptr) << "a tap on the last image ends the sequence";
  EXPECT_EQ(us->bglayer(), nullptr);
  w.engine.runFor(0.3);
  EXPECT_EQ(ends, 1);
  EXPECT_LT(w.now(), UpdateScene::kSplashSeconds) << "both images were ended by taps, not by their timers";

  click();
  w.engine.runFor(0.5);
  EXPECT_EQ(ends, 1) << "taps after the sequence do nothing";
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
}  // namespace preflight
