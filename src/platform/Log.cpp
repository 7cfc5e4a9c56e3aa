/*
 * Keeps one process-wide sink and a pin flag as function-local statics, so each is set up on first
 * use. Lines go to stderr until a sink is set.
 */
#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace preflight::log {
namespace {
Sink& sink() {
  static Sink s = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return s;
}
bool& pinned() {
  static bool p = false;
  return p;
}
}  // namespace

// Replaces a pinned sink as well; the pin only holds back silence().
void setSink(Sink s) { sink() = std::move(s); }
void silence() {
  if (!pinned()) sink() = nullptr;
}
void pin() { pinned() = true; }
void unpin() { pinned() = false; }
bool enabled() { return static_cast<bool>(sink()); }
void print(const std::string& line) {
  if (sink()) sink()(line);
}

void printf(const char* fmt, ...) {
  if (!sink()) return;
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  // This first pass only measures the text. It uses up its va_list, so it gets the copy and ap
  // stays fresh for the second pass.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::vector<char> buf(n > 0 ? static_cast<size_t>(n) + 1 : 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, ap);
  va_end(ap);
  print(std::string(buf.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace preflight::log
