#pragma once
// Time and randomness as the launcher sees them. Called on the engine thread only.
#include <cstdint>

namespace preflight {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic seconds since an arbitrary origin; drives actions and time-outs.
  virtual double now() = 0;
  // Calendar time in whole seconds since the epoch.
  virtual std::int64_t wallSeconds() = 0;
  virtual void seedRandom(std::uint64_t seed) = 0;
  // A whole number drawn uniformly from [lo, hi].
  virtual int randomInt(int lo, int hi) = 0;
};

}  // namespace preflight
