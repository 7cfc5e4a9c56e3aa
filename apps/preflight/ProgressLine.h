#pragma once
// Where a progress display's lines go, and how often. On a terminal (redraw)
// there is one line, drawn again in place ("\r", the text, ESC[K) and cut to
// one column less than the terminal's width, so it never wraps to a second
// row. Elsewhere (a pipe, a log file) each line is printed whole on a row of
// its own. Either way a line whose state (what it is about, leaving out the
// figures that change all the time) differs from the last one shown is shown
// at once; the same state again only once minInterval has passed.
#include <functional>
#include <ostream>
#include <string>

namespace preflight {

struct ProgressLineOptions {
  bool redraw = false;           // a terminal
  std::function<int()> columns;  // the terminal's width now; 80 when empty or not above 0
  double minInterval = 1;        // seconds between two lines of the same state
};

class ProgressLine {
 public:
  static constexpr int kDefaultColumns = 80;

  ProgressLine(std::ostream& out, ProgressLineOptions options) : out_(out), options_(std::move(options)) {}

  // The columns a line may take: one less than the terminal's width when
  // redrawing; 0 (no limit) for whole lines.
  int width() const;
  // Shows the line of `state` at `now` (seconds) unless it is the line on
  // show, or the state is the one on show and minInterval has not passed. An
  // empty line shows nothing.
  void offer(double now, const std::string& line, const std::string& state);
  // Takes a drawn line away, so that other output starts on an empty row; the
  // next offer draws it again. Nothing to do for whole lines.
  void clear();
  // Shows the line unless it is the one on show, and ends a drawn line with a
  // new row, so that what comes next starts below it.
  void finish(const std::string& line);

 private:
  void show(const std::string& line);

  std::ostream& out_;
  ProgressLineOptions options_;
  std::string shown_;  // the line on show ("" after clear)
  std::string state_;  // the state of the last line shown
  double shownAt_ = 0;
  bool drawn_ = false;  // a redrawn line stands on the terminal's current row
};

}  // namespace preflight
