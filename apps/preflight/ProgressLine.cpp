/*
 * offer() decides whether a progress line is due, show() writes it and records it in shown_, and
 * clear() and finish() go by drawn_ to tell whether a terminal row needs erasing or ending.
 */
#include "ProgressLine.h"

#include <algorithm>

#include "TerminalColumns.h"

namespace preflight {

int ProgressLine::width() const {
  if (!options_.redraw) return 0;
  int columns = options_.columns ? options_.columns() : 0;
  if (columns <= 0) columns = kDefaultColumns;
  return std::max(columns - 1, 1);
}

void ProgressLine::offer(double now, const std::string& line, const std::string& state) {
  if (line.empty() || line == shown_) return;
  if (state == state_ && !shown_.empty() && now - shownAt_ < options_.minInterval) return;
  state_ = state;
  shownAt_ = now;
  show(line);
}

void ProgressLine::show(const std::string& line) {
  shown_ = line;
  if (!options_.redraw) {
    out_ << line << '\n' << std::flush;
    return;
  }
  out_ << '\r' << fitToColumns(line, width()) << "\x1b[K" << std::flush;
  drawn_ = true;
}

void ProgressLine::clear() {
  if (!drawn_) return;
  out_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
  // With shown_ empty, the next offer() passes both of its checks at once, even with the same line
  // and state.
  shown_.clear();
}

void ProgressLine::finish(const std::string& line) {
  if (!line.empty() && line != shown_) show(line);
  if (drawn_) out_ << '\n' << std::flush;
  drawn_ = false;
}

}  // namespace preflight
