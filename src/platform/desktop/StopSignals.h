#pragma once
// SIGINT and SIGTERM for a desktop run: the first one asks the run to stop in
// order (the loop notices it within a frame, records what it saved and ends
// with 130 or 143); a second one ends the process at once with that code.
//
// The handler only stores the signal, so it is safe in any thread; nothing in
// the loop blocks (dialogs are polled), so the next frame sees it.
// install() is idempotent and also keeps SDL from taking the signals over.
namespace preflight {

class StopSignals {
 public:
  static void install();
  // The first signal received (SIGINT or SIGTERM), 0 for none yet.
  static int pending();
  // 128 + the pending signal (130, 143); 0 for none.
  static int exitCode();
};

}  // namespace preflight
