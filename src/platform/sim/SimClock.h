#pragma once
// A virtual clock: time moves only when told to, so scenarios run at once.
#include <cstdint>
#include <random>

#include "platform/Clock.h"

namespace preflight::sim {

class SimClock : public Clock {
 public:
  // Monotonic time starts at 0; the wall clock at a fixed calendar second.
  explicit SimClock(std::int64_t wallStart = 1'766'448'000) : wallStart_(wallStart) {}
  double now() override { return now_; }
  std::int64_t wallSeconds() override { return wallStart_ + static_cast<std::int64_t>(now_); }
  void seedRandom(std::uint64_t seed) override { rng_.seed(seed); }
  int randomInt(int lo, int hi) override { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void advanceTo(double t) {
    if (t > now_) now_ = t;
  }
  void advanceBy(double dt) { now_ += dt; }

 private:
  double now_ = 0;
  std::int64_t wallStart_;
  std::mt19937_64 rng_{42};
};

}  // namespace preflight::sim
