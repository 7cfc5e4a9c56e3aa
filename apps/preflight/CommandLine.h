#pragma once
// The command line of `preflight`: run, publish, serve, demo. Main thread.
#include <ostream>

namespace preflight {

// Parses the arguments and runs the chosen command. Returns the process exit
// code: help is 0; bad arguments print a message naming the argument and the
// command's usage to err and give kExitBadArguments.
int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace preflight
