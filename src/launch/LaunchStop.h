#pragma once
// Ends a launch that is stopped from outside (an interrupt, a closed window)
// keeping what it has done so far, as if it had been stopped between two
// files: every file the download has saved is recorded in "md5.txt" (which is
// otherwise written only every so many files) and the key-value store is
// flushed, so the next launch fetches only what was not saved. The files being
// fetched at that moment are not recorded; the next launch fetches them again.
// Engine thread only.
namespace preflight {

class Launcher;

// Records and flushes; false when md5.txt or the store could not be written
// (each such failure is also reported as a cause). Safe to call more than once.
bool keepLaunchState(Launcher& launcher);

// keepLaunchState, then ends the process through ScriptHost::exit(exitCode),
// which makes the main loop return after this turn.
void stopLaunchKeepingState(Launcher& launcher, int exitCode);

}  // namespace preflight
