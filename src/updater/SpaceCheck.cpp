/*
 * Works out how much disk space a download queue takes at its peak and words the alert for when
 * less is free. neededBytes looks only at the queue and the slot count, and message puts both
 * figures through amount.
 */
#include "updater/SpaceCheck.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "updater/BodyCheck.h"
#include "updater/SavePath.h"

namespace preflight {

bool SpaceCheck::enabled(const Settings& settings) { return settings.get("SPACECHECK").switchedOn(); }

std::uint64_t SpaceCheck::neededBytes(const std::deque<QueueEntry>& queue, int slots) {
  std::uint64_t total = 0;
  std::vector<std::uint64_t> compressed;
  for (const QueueEntry& entry : queue) {
    // An entry that yields no size counts as 0.
    std::uint64_t size = BodyCheck(entry.value, BodyForm::AsStored).expectedSize().value_or(0);
    total += size;
    if (isCompressedKind(savePathFor(entry.path))) compressed.push_back(size);
  }
  // At least one slot is assumed, and never more than there are compressed files, which keeps the
  // sort bound inside the vector. Compressed sizes 50, 30 and 20 with 2 slots give 100 + 50 + 30 =
  // 180.
  std::size_t inFlight =
      std::min<std::size_t>(compressed.size(), static_cast<std::size_t>(std::max(slots, 1)));
  std::partial_sort(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(inFlight),
                    compressed.end(), std::greater<>());
  for (std::size_t i = 0; i < inFlight; ++i) total += compressed[i];
  return total;
}

std::string SpaceCheck::amount(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  // From 999.95 on, one decimal would round up to 1000.0, so 999950 bytes read "1.0 MB" and not
  // "1000.0 kB".
  while (value >= 999.95 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string SpaceCheck::message(std::uint64_t needed, std::uint64_t free) {
  return "The update needs " + amount(needed) + " of free space, but only " + amount(free) +
         " are free. Please free some space, then press Retry.";
}

}  // namespace preflight
