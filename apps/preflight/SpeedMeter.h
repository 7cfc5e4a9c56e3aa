#pragma once
// The speed of a download as measured from outside: samples of the bytes done
// so far at given times, and the bytes per second over the last
// kWindowSeconds of them. Not thread-safe; one reader.
#include <deque>
#include <optional>

namespace preflight {

class SpeedMeter {
 public:
  static constexpr double kWindowSeconds = 5;
  // The samples must span this long before a speed is given.
  static constexpr double kLeastSpanSeconds = 1;

  // bytes done by `now` (seconds, never going back). Fewer bytes than the
  // last sample (a new download) start the measuring again.
  void sample(double now, double bytesDone);
  // Bytes per second over the window; nullopt until the samples span
  // kLeastSpanSeconds.
  std::optional<double> bytesPerSecond() const;

 private:
  struct Sample {
    double time;
    double bytes;
  };
  std::deque<Sample> samples_;
};

}  // namespace preflight
