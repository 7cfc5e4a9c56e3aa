#pragma once
// Where the engine sends an exception that escaped a callback, as text. The
// engine installs ScriptHost::reportError here, the process-wide error handler.
#include <exception>
#include <functional>
#include <string>

namespace preflight {

using ErrorSink = std::function<void(const std::string& error)>;

// The message of the exception in flight; call only inside a catch block.
std::string currentExceptionMessage();

// Runs fn; an exception it throws goes to sink, or is rethrown when sink is empty.
template <typename Fn>
void runGuarded(const ErrorSink& sink, Fn&& fn) {
  try {
    fn();
  } catch (...) {
    if (!sink) throw;
    sink(currentExceptionMessage());
  }
}

}  // namespace preflight
