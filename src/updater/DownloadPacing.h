#pragma once
// How the download scheduler paces its slots: how many run at once, how long
// a slot waits before each request and after each failure, and the pause
// before the first slot. Read from the settings when the scheduler starts, so
// the area list's config element can change them for builds in the field.
#include "settings/Settings.h"

namespace preflight {

struct DownloadPacing {
  static constexpr int kMinSlots = 1;
  static constexpr int kMaxSlots = 16;
  static constexpr double kMaxSeconds = 60;  // bound on DOWNLOADSTEP and SLOTSTART

  int slots = 5;           // DOWNLOADSLOTS
  double step = 1.0 / 60;  // DOWNLOADSTEP, seconds
  double slotStart = 1;    // SLOTSTART, seconds

  // Delay of slot i (from 1) of n after the scheduler starts: the pause, then
  // the starts spread over the following second.
  double slotDelay(int i, int n) const { return slotStart + static_cast<double>(i) / n; }
};

// DOWNLOADSLOTS, DOWNLOADSTEP and SLOTSTART from the settings (numbers, or
// texts as the config element leaves them). A setting that is absent or not a
// number keeps its default; one out of range is clamped to it (slots to 1-16,
// seconds to 0-60), and each such setting is logged with what is used instead.
DownloadPacing downloadPacing(const Settings& settings);

}  // namespace preflight
