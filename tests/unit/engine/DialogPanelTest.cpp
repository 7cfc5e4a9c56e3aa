#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "RenderFixtures.h"
#include "engine/DialogPanel.h"
#include "engine/Image.h"
#include "engine/LayerColor.h"
#include "engine/render/PngFile.h"

namespace preflight {
namespace {

using namespace test;

const AlertRequest kThree{"Update Info", "Pick one.", {"Update", "Later", "Quit"}};

Vec2 centre(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

TEST(DialogPanel, WrapsAtBlanksBreaksLongRunsAndKeepsBlankLines) {
  // At size 20 a code point is estimated 11 units wide (a CJK one 20): 110
  // units hold ten of them.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", {"short"}},
      {"one two three four", {"one two", "three four"}},
      {"abcdefghijklmno", {"abcdefghij", "klmno"}},  // no blank: cut between code points
      {"Reconnect?\n\nYes", {"Reconnect?", "", "Yes"}},
      {"请检查您的网络连接。\n\n是否重试？", {"请检查您的", "网络连接。", "", "是否重试？"}},
      {"", {""}},
      {"a\n", {"a", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DialogPanel::wrap(c.text, 20, 110), c.lines) << c.text;
  }
}

struct Dialog : ::testing::Test {
  Dialog() {
    t.engine.director().setFrameSize({960, 540});
    t.engine.director().setDesignResolutionSize(960, 540, ResolutionPolicy::NoBorder);
    t.engine.director().runWithScene(scene);
    TouchesListener heard;
    heard.onTouchesEnded = [this](const std::vector<Touch>&) { ++sceneTaps; };
    t.engine.events().addTouchListener(scene, heard);
  }
  std::shared_ptr<DialogPanel> open(const AlertRequest& alert = kThree) {
    return DialogPanel::open(t.engine.director(), t.engine.events(), t.engine.scheduler(), alert,
                             [this](int b) { answers.push_back(b); });
  }
  void tap(Vec2 down, Vec2 up) {
    t.engine.dispatchTouches(TouchPhase::Began, {down});
    t.engine.dispatchTouches(TouchPhase::Ended, {up});
  }

  TestPlatform t;
  std::shared_ptr<Scene> scene = Scene::create();
  std::vector<int> answers;
  int sceneTaps = 0;
};

TEST_F(Dialog, ATapOnAButtonAnswersItOnceAndTheGameHearsNothingMeanwhile) {
  auto panel = open();
  Rect first = panel->buttonRect(1), second = panel->buttonRect(2);
  ASSERT_GT(second.x, first.maxX()) << "buttons in a row, in label order";
  tap({second.maxX() + 5, second.y + 5}, {second.maxX() + 5, second.y + 5});  // beside the buttons
  tap(centre(first), centre(second));  // began on one, ended on another: no press
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(sceneTaps, 0) << "a dialog takes every touch while it is up";

  tap({second.x + 1, second.y + 1}, {second.maxX() - 1, second.maxY() - 1});  // corners of the button
  EXPECT_EQ(answers, std::vector<int>{2});
  EXPECT_EQ(t.engine.director().shownOverlay(), nullptr) << "the dialog leaves when answered";
  tap(centre(second), centre(second));
  EXPECT_EQ(answers, std::vector<int>{2});
  EXPECT_EQ(sceneTaps, 1) << "touches reach the game again";
}

TEST_F(Dialog, KeysAnswer) {
  struct Case {
    std::vector<KeyPress> keys;
    int answer;  // 0: none
  } cases[] = {
      {{{Key::Digit, 2}}, 2},
      {{{Key::Digit, 3}}, 3},
      {{{Key::Enter, 0}}, 1},
      {{{Key::Escape, 0}}, 3},                                   // the last button
      {{{Key::Digit, 0}, {Key::Digit, 4}, {Key::Other, 0}}, 0},  // no such button
      {{{Key::Digit, 1}, {Key::Escape, 0}}, 1},                  // answered once only
  };
  for (const auto& c : cases) {
    answers.clear();
    auto panel = open();
    for (const auto& k : c.keys) t.engine.events().dispatchKey(k);
    EXPECT_EQ(answers, c.answer ? std::vector<int>{c.answer} : std::vector<int>{});
    panel->press(1);  // clear the overlay for the next case
  }
}

TEST_F(Dialog, LaysItselfOutAgainWhenTheVisibleAreaChanges) {
  auto panel = open();
  Director& d = t.engine.director();
  // A taller window under the same no-border design: only a band of the
  // design area shows, and the dialog must sit inside it.
  d.setFrameSize({540, 540});
  Rect visible = d.visibleRect();
  ASSERT_LT(visible.width, 960);
  EXPECT_GT(panel->panelRect().maxX(), visible.maxX()) << "before the next frame";
  t.engine.runFor(0.1);
  Rect p = panel->panelRect();
  EXPECT_GE(p.x, visible.x);
  EXPECT_LE(p.maxX(), visible.maxX());
  EXPECT_NEAR(p.x + p.width / 2, visible.x + visible.width / 2, 0.01);
  tap(centre(panel->buttonRect(3)), centre(panel->buttonRect(3)));
  EXPECT_EQ(answers, std::vector<int>{3}) << "buttons answer where they are drawn now";
}

// The dialog over a stand-in for the loading screen, drawn by the software
// renderer and compared with the picture in golden/. Set PREFLIGHT_UPDATE_GOLDEN
// to write the picture afresh after a deliberate change of the look.
TEST_F(Dialog, LooksAsDesigned) {
  auto sky = LayerColor::create({52, 40, 100, 255}, {960, 270});
  sky->setPosition(0, 270);
  scene->addChild(sky);
  scene->addChild(LayerColor::create({30, 20, 50, 255}, {960, 270}));
  open(
      {"Update Info", "You are not connected with Wi-Fi. Are sure to download with 4G?", {"Update", "Quit"}});
  RenderOptions options;
  SoftwareRenderer renderer(t.files, t.clock, options);
  renderer.drawFrame(t.engine.director());
  const Framebuffer& fb = renderer.framebuffer();
  const std::string golden = "tests/unit/engine/golden/dialog.png";  // tests run in the source tree
  if (std::getenv("PREFLIGHT_UPDATE_GOLDEN")) {
    std::string error;
    ASSERT_TRUE(writePngFile(golden, fb.width(), fb.height(), fb.rgba().data(), error)) << error;
  }
  std::ifstream in(golden, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::string error;
  auto want = decodePng(bytes, error);
  ASSERT_TRUE(want) << golden << ": " << error;
  ASSERT_EQ(want->width, fb.width());
  ASSERT_EQ(want->height, fb.height());
  // Font versions may move an edge pixel; a change of layout or colour moves thousands.
  int off = 0;
  for (int y = 0; y < fb.height(); ++y)
    for (int x = 0; x < fb.width(); ++x) {
      const auto* w = reinterpret_cast<const std::uint8_t*>(
          &want->rgba[(static_cast<std::size_t>(y) * want->width + x) * 4]);
      if (!near(fb.pixel(x, y), {w[0], w[1], w[2], w[3]}, 24)) ++off;
    }
  EXPECT_LT(off, fb.width() * fb.height() / 200) << "pixels unlike the golden picture";
}

}  // namespace
}  // namespace preflight
