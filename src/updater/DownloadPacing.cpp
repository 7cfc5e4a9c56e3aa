#include "updater/DownloadPacing.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"

namespace preflight {
namespace {

// The setting as a number within [low, high], or `fallback` when it is not a
// number at all.
double boundedSetting(const Settings& settings, const char* name, double fallback, double low, double high) {
  const Value& value = settings.get(name);
  if (value.isAbsent()) return fallback;
  std::optional<double> number = value.toNumber();
  if (!number) {
    log::print(std::string(name) + " is not a number (" + value.toText() + "); using " +
               Value(fallback).toText());
    return fallback;
  }
  double used = std::clamp(*number, low, high);
  if (used != *number)
    log::print(std::string(name) + " " + value.toText() + " is out of range; using " + Value(used).toText());
  return used;
}

}  // namespace

DownloadPacing downloadPacing(const Settings& settings) {
  DownloadPacing pacing;
  double slots = boundedSetting(settings, "DOWNLOADSLOTS", pacing.slots, DownloadPacing::kMinSlots,
                                DownloadPacing::kMaxSlots);
  pacing.slots = static_cast<int>(std::floor(slots));
  pacing.step = boundedSetting(settings, "DOWNLOADSTEP", pacing.step, 0, DownloadPacing::kMaxSeconds);
  pacing.slotStart = boundedSetting(settings, "SLOTSTART", pacing.slotStart, 0, DownloadPacing::kMaxSeconds);
  return pacing;
}

}  // namespace preflight
