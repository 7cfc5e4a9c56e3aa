#include "SpeedMeter.h"

namespace preflight {

void SpeedMeter::sample(double now, double bytesDone) {
  if (!samples_.empty() && bytesDone < samples_.back().bytes) samples_.clear();
  if (!samples_.empty() && samples_.back().time == now) {
    samples_.back().bytes = bytesDone;
  } else {
    samples_.push_back({now, bytesDone});
  }
  // Keep one sample at or before the window's start, so the window is always covered.
  while (samples_.size() > 2 && now - samples_[1].time >= kWindowSeconds) samples_.pop_front();
}

std::optional<double> SpeedMeter::bytesPerSecond() const {
  if (samples_.size() < 2) return std::nullopt;
  double span = samples_.back().time - samples_.front().time;
  if (span < kLeastSpanSeconds) return std::nullopt;
  return (samples_.back().bytes - samples_.front().bytes) / span;
}

}  // namespace preflight
