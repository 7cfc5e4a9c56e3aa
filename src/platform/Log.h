#pragma once
// The process-wide log sink. Build settings replace it with a no-op; the command
// line's --verbose keeps one for people who debug a launch.
#include <functional>
#include <string>

namespace preflight::log {

using Sink = std::function<void(const std::string& line)>;

void setSink(Sink sink);  // an empty sink silences the log
void silence();
// Keeps the current sink: later calls of silence() leave it in place. For
// people who debug a launch (the command line's --verbose).
void pin();
// Lets silence() act again (for tests that pinned a sink to read the log).
void unpin();
bool enabled();
void print(const std::string& line);
// printf-style formatting into one line.
void printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace preflight::log
