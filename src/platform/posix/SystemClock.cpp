#include "platform/posix/SystemClock.h"

#include <chrono>

namespace preflight {

double SystemClock::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int SystemClock::randomInt(int lo, int hi) {
  if (hi < lo) return lo;  // an empty range would be undefined for the distribution
  return std::uniform_int_distribution<int>(lo, hi)(rng_);
}

}  // namespace preflight
