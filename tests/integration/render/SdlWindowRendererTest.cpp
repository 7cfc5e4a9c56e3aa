/*
 * Runs the SDL window renderer under SDL's dummy video driver and checks both directions of its
 * work: drawn pixels going out to the window, and window events coming back as touches. The
 * fixture hands the renderer to the engine, shows a scene that is red on the left and blue on the
 * right, and records what a touch listener receives. Tests push events into SDL's queue, which
 * belongs to the whole process, and nothing arrives until the engine is run afterwards. Window
 * positions count pixels down from the top, while expected touches are in design units counted up
 * from the bottom.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/LayerColor.h"
#include "engine/Scene.h"
#include "engine/render/SdlWindowRenderer.h"
#include "unit/engine/TestPlatform.h"

namespace preflight {
namespace {

// One touch as the listener got it. The defaulted equality lets a whole recorded sequence be
// compared at once, order included.
struct Seen {
  TouchPhase phase;
  int id;
  Vec2 at;
  bool operator==(const Seen&) const = default;
};

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    t.engine.director().setFrameSize({200, 100});
    // Two design units to a pixel, so touches must be converted.
    t.engine.director().setDesignResolutionSize(400, 200, ResolutionPolicy::NoBorder);
    SdlWindowRenderer::Options options;
    options.videoDriver = "dummy";
    std::string error;
    auto window = SdlWindowRenderer::open(t.files, t.clock, {200, 100}, error, options);
    ASSERT_TRUE(window) << error;
    // The engine takes ownership on the next line, so this plain pointer is kept for the tests'
    // queries and is good only while the engine holds this renderer.
    this->window = window.get();
    t.engine.setRenderer(std::move(window));

    // Each layer is 200 of the 400 design units wide, so the colours meet at pixel column 100 of
    // the 200 pixel window.
    scene->addChild(LayerColor::create({255, 0, 0, 255}, {200, 200}));
    auto right = LayerColor::create({0, 0, 255, 255}, {200, 200});
    right->setPosition(200, 0);
    scene->addChild(right);
    t.engine.director().runWithScene(scene);
    TouchesListener l;
    // Makes one callback per phase. A call that carries several touches adds one entry for each,
    // in the order given.
    auto record = [this](TouchPhase p) {
      return [this, p](const std::vector<Touch>& ts) {
        for (auto& touch : ts) seen.push_back({p, touch.id, touch.location});
      };
    };
    l.onTouchesBegan = record(TouchPhase::Began);
    l.onTouchesMoved = record(TouchPhase::Moved);
    l.onTouchesEnded = record(TouchPhase::Ended);
    t.engine.events().addTouchListener(scene, l);
  }

  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on failure, so anything but 1 stops here.
  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      // The held-button mask says left in each motion event made here, even after a release. A
      // motion with no press before it is therefore ignored only if presses are followed through
      // the button events.
      e.motion = {type, 0, window->windowId(), which, SDL_BUTTON_LMASK, x, y, 0, 0};
    } else {
      e.button = {type,  0,      window->windowId(),
                  which, button, static_cast<Uint8>(type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED),
                  1,     0,      x,
                  y};
    }
    return e;
  }
  // SDL gives finger positions as fractions of the window, 0 to 1, unlike the whole pixels of
  // mouse events.
  SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.tfinger = {type, 0, 1, id, x, y, 0, 0, 1, window->windowId()};
    return e;
  }

  test::TestPlatform t;
  std::shared_ptr<Scene> scene = Scene::create();
  SdlWindowRenderer* window = nullptr;
  std::vector<Seen> seen;
};

TEST_F(SdlWindow, ShowsTheDrawnFrame) {
  t.engine.runUntil(0);  // the first frame is drawn at once
  EXPECT_EQ(t.engine.framesDrawn(), 1);
  EXPECT_EQ(window->windowSize(), (Size{200, 100}));
  auto left = window->windowPixel(50, 50), right = window->windowPixel(150, 50);
  ASSERT_TRUE(left && right);
  EXPECT_EQ(*left, (Color4B{255, 0, 0, 255}));
  EXPECT_EQ(*right, (Color4B{0, 0, 255, 255}));
  // Columns run from 0 to 199, so 200 is the first one outside and must give no pixel.
  EXPECT_FALSE(window->windowPixel(200, 50));

  // The window follows the frame size.
  t.engine.director().setFrameSize({300, 150});
  // The new size reaches the window when the engine runs again. At 300 pixels for 400 units,
  // column 290 is about unit 387, well inside the blue half.
  t.engine.runFor(1.0 / 30);
  EXPECT_EQ(window->windowSize(), (Size{300, 150}));
  EXPECT_EQ(*window->windowPixel(290, 140), (Color4B{0, 0, 255, 255}));
}

TEST_F(SdlWindow, ClicksAndFingersArriveAsTouchesInDesignUnits) {
  t.engine.runUntil(0);
  push(mouse(SDL_MOUSEBUTTONDOWN, 50, 25));
  push(mouse(SDL_MOUSEMOTION, 60, 30));
  push(mouse(SDL_MOUSEBUTTONUP, 60, 30));
  push(mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));                    // not a touch
  push(mouse(SDL_MOUSEMOTION, 70, 30));                                          // no button held
  push(mouse(SDL_MOUSEBUTTONDOWN, 80, 80, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));  // made up from a finger
  push(finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
  push(finger(SDL_FINGERDOWN, 9, 0.25f, 0.0f));
  push(finger(SDL_FINGERUP, 7, 0.5f, 0.5f));
  push(finger(SDL_FINGERDOWN, 11, 1.0f, 1.0f));  // takes the id that finger 7 freed
  t.engine.runFor(1.0 / 30);

  // Pixel (50, 25) becomes x 50 * 2 = 100 and y (100 - 25) * 2 = 150. The finger at (0.25, 0) is
  // pixel (50, 0), hence (100, 200). Finger 9 keeps id 2 while 7 lifts and 11 takes over id 1.
  std::vector<Seen> want = {
      {TouchPhase::Began, 0, {100, 150}}, {TouchPhase::Moved, 0, {120, 140}},
      {TouchPhase::Ended, 0, {120, 140}}, {TouchPhase::Began, 1, {200, 100}},
      {TouchPhase::Began, 2, {100, 200}}, {TouchPhase::Ended, 1, {200, 100}},
      {TouchPhase::Began, 1, {400, 0}},
  };
  EXPECT_EQ(seen, want);
}

TEST_F(SdlWindow, ClosingTheWindowEndsTheLoop) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = window->windowId();
  push(close);
  // Queued behind the close, so it shows that events after the close are dropped along with the
  // drawing.
  push(mouse(SDL_MOUSEBUTTONDOWN, 50, 25));  // after the close: not delivered
  t.engine.run();
  EXPECT_TRUE(t.engine.director().hasEnded());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(t.engine.framesDrawn(), 0);
  // Clears whatever is left in the shared queue, so that no event of this test is read by a later
  // one.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(SdlWindow, AResizedWindowKeepsItsShapeAndTheFrameIsItsNewSize) {
  t.engine.runUntil(0);
  struct Case {
    int w, h;     // what the person drags the window to
    Size frame;   // the frame in pixels after it
    Vec2 centre;  // where a click in the window's centre lands, in design units
  } cases[] = {
      {400, 200, {400, 200}, {200, 100}},
      {400, 400, {400, 200}, {200, 100}},  // too tall: cut down to the shape
      {150, 300, {150, 75}, {200, 100}},
      {600, 100, {200, 100}, {200, 100}},  // too wide
  };
  // The frame is the largest 2:1 area that fits the dragged size: 150x300 is limited by its width
  // and gives 150x75, 600x100 by its height and gives 200x100.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    seen.clear();
    // The window really changes size first, then the matching event is queued by hand with the
    // same numbers. The renderer must bring the window itself back to the shape, which the
    // windowSize check below confirms.
    SDL_SetWindowSize(SDL_GetWindowFromID(window->windowId()), c.w, c.h);
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.windowID = window->windowId();
    resized.window.data1 = c.w;
    resized.window.data2 = c.h;
    push(resized);
    t.engine.runFor(1.0 / 30);
    Director& d = t.engine.director();
    EXPECT_EQ(d.frameSize(), c.frame);
    EXPECT_EQ(window->windowSize(), c.frame);
    EXPECT_DOUBLE_EQ(d.scaleX(), c.frame.width / 400) << "pixels per design unit follow the size";
    EXPECT_EQ(d.winSize(), (Size{400, 200})) << "the design size stays";
    EXPECT_EQ(window->software().framebuffer().width(), static_cast<int>(c.frame.width));
    push(mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(c.frame.width / 2),
               static_cast<int>(c.frame.height / 2)));
    push(mouse(SDL_MOUSEBUTTONUP, static_cast<int>(c.frame.width / 2), static_cast<int>(c.frame.height / 2)));
    t.engine.runFor(1.0 / 30);
    // Stops before seen[1] is read if the press or the release is lost.
    ASSERT_EQ(seen.size(), 2u);
    // Halving an odd size drops half a pixel. For the 150x75 frame the click is at row 37, which
    // is (75 - 37) * 400 / 150 = 101.3 units instead of 100, within the 2.7 units of one pixel.
    const double onePixel = 400 / c.frame.width;  // in design units
    EXPECT_NEAR(seen[1].at.x, c.centre.x, onePixel);
    EXPECT_NEAR(seen[1].at.y, c.centre.y, onePixel);
  }
}

// A failed open gives a null pointer and fills the error text, which must name SDL video as the
// part that failed.
TEST(SdlWindowOpen, AnUnknownVideoDriverIsAnErrorNotACrash) {
  test::TestPlatform t;
  SdlWindowRenderer::Options options;
  options.videoDriver = "no-such-driver";
  std::string error;
  EXPECT_EQ(SdlWindowRenderer::open(t.files, t.clock, {200, 100}, error, options), nullptr);
  EXPECT_NE(error.find("SDL video"), std::string::npos) << error;
}

}  // namespace
}  // namespace preflight
