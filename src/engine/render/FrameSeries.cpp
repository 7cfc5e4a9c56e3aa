#include "engine/render/FrameSeries.h"

#include <cmath>
#include <cstdio>

#include "engine/render/Framebuffer.h"
#include "engine/render/PngFile.h"
#include "platform/Log.h"

namespace preflight {

FrameSeries::FrameSeries(std::string dir, double everySeconds)
    : dir_(std::move(dir)), every_(everySeconds > 0 ? everySeconds : 0) {
  if (dir_.empty()) dir_ = ".";
  if (dir_.back() != '/') dir_ += '/';
}

std::string FrameSeries::pathOf(long n) const {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06ld.png", n);
  return dir_ + name;
}

void FrameSeries::offer(const Framebuffer& frame, double now) {
  if (!error_.empty()) return;
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  const double elapsed = now - start_;
  if (every_ > 0 && elapsed < nextSlot_ * every_) return;
  std::string error;
  if (!writePngFile(pathOf(written_ + 1), frame.width(), frame.height(), frame.rgba().data(), error)) {
    error_ = error;
    log::print("FrameSeries: stopped: " + error_);
    return;
  }
  ++written_;
  // The next due time after now; a clock that jumped skips the times it passed.
  if (every_ > 0) nextSlot_ = static_cast<long>(std::floor(elapsed / every_)) + 1;
}

}  // namespace preflight
