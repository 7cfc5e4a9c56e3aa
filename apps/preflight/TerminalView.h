#pragma once
// The loading screen on a terminal: what the scene shows (the status text, the
// progress bar with percentage and speed, the current loading tip), and from
// the updater's progress the count of files and, once files are queued, the
// bytes done of the total, the speed measured over the last seconds and the
// time left; until the hand-over to the game begins. It only reads the scene
// and the updater. Engine thread; a frame ticker of the engine drives it.
//
// On a terminal (redraw) it is one line drawn again in place a few times a
// second (ProgressLine), ended with a new row when the game takes over (the
// program calls flush() at the hand-over, before the game starts). It
// gives way to other output: interrupt() takes the line away (the next frame
// draws it again), and while `paused` answers true (a dialog waits for an
// answer on the terminal) nothing is drawn. Elsewhere, a line at most once per
// minInterval, and one at each change of state: each status of the manifest
// fetch, the downloads starting, the download alert, success.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "ProgressLine.h"
#include "SpeedMeter.h"

namespace preflight {

class Engine;
class Launcher;

struct TerminalViewState {
  std::string status;  // the status line's text
  bool hasBar = false;
  double percent = 0;  // the bar, 0..100
  int filesDone = 0;
  int filesTotal = 0;  // 0: no files queued (no file or byte figures shown)
  std::string tip;
  double bytesDone = 0;
  double bytesTotal = 0;
  std::optional<double> bytesPerSecond;  // measured; none while unknown
};

// The progress bar's width in marks, whole and at its narrowest.
inline constexpr int kBarWidth = 24;
inline constexpr int kNarrowestBar = 10;

// One line of output for a state ("" while nothing is shown yet). With
// columns above 0 it takes at most that many terminal columns: the tip is left
// out first, then the bar is narrowed (down to kNarrowestBar) and left out,
// and only then is the rest cut off at the end. barWidth, when given, is the
// widest bar allowed and gets the width used (0 for none), so that a caller
// can keep the bar from widening again as the figures shrink.
std::string formatTerminalView(const TerminalViewState& state, int columns = 0, int* barWidth = nullptr);
// "512 B", "3.4 KB", "12.0 MB", "1.50 GB" (units of 1024).
std::string formatBytes(double bytes);
// "0:05", "12:34", "1:02:03".
std::string formatDuration(double seconds);

struct TerminalViewOptions {
  ProgressLineOptions line;
  std::function<bool()> paused;  // true while a dialog asks on the terminal
};

class TerminalView {
 public:
  TerminalView(Engine& engine, Launcher& launcher, std::ostream& out, TerminalViewOptions options);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Shows the current state if it differs from the line on show and ends a
  // redrawn line; nothing is shown after it (the game has taken over).
  void flush();
  // Takes a redrawn line away so that other output starts on an empty row.
  void interrupt();

 private:
  TerminalViewState read(double now, std::string& state);
  void onFrame(double now);

  Engine& engine_;
  Launcher& launcher_;
  TerminalViewOptions options_;
  ProgressLine line_;
  SpeedMeter speed_;
  int columns_ = 0;
  int barWidth_ = kBarWidth;
  bool done_ = false;  // the game has taken over
  std::uint64_t ticker_ = 0;
};

}  // namespace preflight
