/*
 * Starts from the struct's defaults and overwrites each field with its bounded setting, the
 * field's own default serving as the fallback.
 */
#include "updater/DownloadPacing.h"

#include <cmath>

#include "settings/BoundedSetting.h"

namespace preflight {

DownloadPacing downloadPacing(const Settings& settings) {
  DownloadPacing pacing;
  double slots = boundedSetting(settings, "DOWNLOADSLOTS", pacing.slots, DownloadPacing::kMinSlots,
                                DownloadPacing::kMaxSlots);
  // Rounded down after clamping: 5.9 gives 5 slots, and the lower bound of 1 keeps the result from
  // reaching 0.
  pacing.slots = static_cast<int>(std::floor(slots));
  pacing.step = boundedSetting(settings, "DOWNLOADSTEP", pacing.step, 0, DownloadPacing::kMaxSeconds);
  pacing.slotStart = boundedSetting(settings, "SLOTSTART", pacing.slotStart, 0, DownloadPacing::kMaxSeconds);
  pacing.timeout =
      boundedSetting(settings, "DOWNLOADTIMEOUT", pacing.timeout, 1, DownloadPacing::kMaxTimeoutSeconds);
  return pacing;
}

}  // namespace preflight
