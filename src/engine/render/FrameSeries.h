#pragma once
// Writes a numbered series of PNG pictures of a run: one every so many seconds
// of the clock, the first with the first frame drawn. Files are DIR/frame-000001.png,
// frame-000002.png, ... in order, numbered by picture (not by time): when frames
// come slower than the interval, a picture is written at the first frame after
// each due time and the times passed over without a frame are skipped. Files
// already in DIR under other names are left alone; pictures of an earlier run
// under the same numbers are replaced (each file is written whole, see
// writePngFile). Engine thread only.
//
// The first write that fails stops the series: the reason is kept and logged,
// the run goes on, and nothing more is written, so a full disk costs no time
// per frame and a gap never sits between numbered pictures.
#include <string>

namespace preflight {

class Framebuffer;

class FrameSeries {
 public:
  // Intervals of 0 or less write every drawn frame.
  FrameSeries(std::string dir, double everySeconds);

  // Called after each drawn frame with the clock's time.
  void offer(const Framebuffer& frame, double now);

  // DIR/frame-NNNNNN.png for picture n (from 1).
  std::string pathOf(long n) const;
  long written() const { return written_; }
  // Empty while every picture has been written.
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  double every_;
  bool started_ = false;
  double start_ = 0;
  long nextSlot_ = 0;  // the picture is due at start_ + nextSlot_ * every_
  long written_ = 0;
  std::string error_;
};

}  // namespace preflight
