#pragma once
// The engine's frame, 30 a second: the director's animation interval, and so
// the one-frame delay with which the launcher, the updater and the loading
// scene chain their follow-ups.

namespace preflight {

inline constexpr double kFrameSeconds = 1.0 / 30;

}  // namespace preflight
