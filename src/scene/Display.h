#pragma once
// Screen metrics: how the design coordinates map onto the device's screen, and
// the record `display` that the loading screen lays itself out with. Engine
// thread only.
//
// buildDisplay runs once per load of the loading-scene module, before its scene
// object exists. It loads the screen configuration (once per process, through
// the script host's module "config"), reads the frame size, picks the scale by
// CONFIG_SCREEN_AUTOSCALE (its callback first, when it holds one), writes the
// settled design size back into CONFIG_SCREEN_WIDTH / CONFIG_SCREEN_HEIGHT,
// configures the engine (frame-rate overlay by DEBUG_FPS, animation interval
// 1/30 s, design resolution with the no-border policy, in that order) and reads
// the window size back. Lengths are design units unless a name says pixels;
// nothing is rounded.
#include <array>
#include <optional>

#include "engine/Node.h"
#include "platform/Geometry.h"
#include "settings/Settings.h"

namespace preflight {

class Engine;

inline constexpr const char* kScreenConfigModule = "config";

struct Display {
  // Positions in ANCHOR_POINTS, counted from 1; the two names of a pair mean the same.
  static constexpr int CENTER = 1;
  static constexpr int LEFT_TOP = 2, TOP_LEFT = 2;
  static constexpr int CENTER_TOP = 3, TOP_CENTER = 3;
  static constexpr int RIGHT_TOP = 4, TOP_RIGHT = 4;
  static constexpr int CENTER_LEFT = 5, LEFT_CENTER = 5;
  static constexpr int CENTER_RIGHT = 6, RIGHT_CENTER = 6;
  static constexpr int BOTTOM_LEFT = 7, LEFT_BOTTOM = 7;
  static constexpr int BOTTOM_RIGHT = 8, RIGHT_BOTTOM = 8;
  static constexpr int BOTTOM_CENTER = 9, CENTER_BOTTOM = 9;

  Size sizeInPixels;
  double contentScaleFactor = 1;  // recorded only; the engine is not told
  Size size;
  double width = 0, height = 0;
  double cx = 0, cy = 0;
  double c_left = 0, c_right = 0, c_top = 0, c_bottom = 0;
  double left = 0, right = 0, top = 0, bottom = 0;
  double widthInPixels = 0, heightInPixels = 0;
  std::array<Vec2, 9> ANCHOR_POINTS{
      {{0.5, 0.5}, {0, 1}, {0.5, 1}, {1, 1}, {0, 0.5}, {1, 0.5}, {0, 0}, {1, 0}, {0.5, 0}}};

  // Sets the node's anchor point to ANCHOR_POINTS[anchor - 1]; places it at
  // (x, y) in its parent only when both are given. An anchor outside 1..9
  // changes nothing.
  void align(Node& node, int anchor, std::optional<double> x = std::nullopt,
             std::optional<double> y = std::nullopt) const;
};

// The metrics of the engine's current frame; see the top of this file. Throws
// ScriptError when the screen configuration module fails to load.
Display buildDisplay(Engine& engine, Settings& settings);

}  // namespace preflight
