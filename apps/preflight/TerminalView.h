#pragma once
// The loading screen on a terminal: what the scene shows (the status text, the
// progress bar with percentage and speed, the current loading tip) plus the
// count of files, printed as one line whenever it changes, at most a few times
// a second, until the hand-over to the game begins. Engine thread; a frame
// ticker of the engine drives it.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace preflight {

class Engine;
class Launcher;

struct TerminalViewState {
  std::string status;  // the status line's text
  bool hasBar = false;
  double percent = 0;  // the bar, 0..100
  int filesDone = 0;
  int filesTotal = 0;
  std::string tip;
};

// One line of output for a state ("" while nothing is shown yet).
std::string formatTerminalView(const TerminalViewState& state);

class TerminalView {
 public:
  // minInterval: the shortest time between two printed lines, in seconds.
  TerminalView(Engine& engine, Launcher& launcher, std::ostream& out, double minInterval);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Prints the current state if it differs from the last line printed (nothing
  // once the game has taken over).
  void flush();

 private:
  TerminalViewState read() const;
  void onFrame(double now);

  Engine& engine_;
  Launcher& launcher_;
  std::ostream& out_;
  double minInterval_;
  double lastPrint_ = -1e9;
  std::string last_;
  bool done_ = false;  // the game has taken over
  std::uint64_t ticker_ = 0;
};

}  // namespace preflight
