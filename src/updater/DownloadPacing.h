#pragma once
// How the download scheduler paces its slots: how many run at once, how long
// a slot waits before each request and after each failure, and the pause
// before the first slot. Read from the settings when the scheduler starts, so
// the area list's config element can change them for builds in the field.
#include <cmath>

#include "settings/Settings.h"

namespace preflight {

struct DownloadPacing {
  static constexpr int kMinSlots = 1;
  static constexpr int kMaxSlots = 16;
  static constexpr double kMaxSeconds = 60;          // bound on DOWNLOADSTEP and SLOTSTART
  static constexpr double kMaxTimeoutSeconds = 300;  // bound on DOWNLOADTIMEOUT

  int slots = 5;           // DOWNLOADSLOTS
  double step = 1.0 / 60;  // DOWNLOADSTEP, seconds
  double slotStart = 1;    // SLOTSTART, seconds
  double timeout = 10;     // DOWNLOADTIMEOUT, seconds: a file request's time-out before its size's share

  // A request for a file of `bytes` may take the base time-out plus the time
  // the file takes at the measured speed.
  double timeoutFor(double bytes, double bytesPerSecond) const {
    return std::ceil(timeout + bytes / bytesPerSecond);
  }

  // Delay of slot i (from 1) of n after the scheduler starts: the pause, then
  // the starts spread over the following second.
  double slotDelay(int i, int n) const { return slotStart + static_cast<double>(i) / n; }
};

// DOWNLOADSLOTS, DOWNLOADSTEP, SLOTSTART and DOWNLOADTIMEOUT from the settings
// (numbers, or texts as the config element leaves them). A setting that is
// absent or not a number keeps its default; one out of range is clamped to it
// (slots to 1-16, the pauses to 0-60 s, the time-out to 1-300 s), and each such
// setting is logged with what is used instead.
DownloadPacing downloadPacing(const Settings& settings);

}  // namespace preflight
