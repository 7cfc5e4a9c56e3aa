#pragma once
// The machine's clocks and a seedable random source. Engine thread only.
#include <cstdint>
#include <random>

#include "platform/Clock.h"

namespace preflight {

class SystemClock : public Clock {
 public:
  // Seeded from the system's entropy unless a seed is given.
  SystemClock() : SystemClock(std::random_device{}()) {}
  explicit SystemClock(std::uint64_t seed) : rng_(seed) {}

  // Steady-clock seconds: never jumps when the calendar clock is set.
  double now() override;
  std::int64_t wallSeconds() override;
  void seedRandom(std::uint64_t seed) override { rng_.seed(seed); }
  int randomInt(int lo, int hi) override;

 private:
  std::mt19937_64 rng_;
};

}  // namespace preflight
