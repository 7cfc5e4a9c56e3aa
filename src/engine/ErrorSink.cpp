/*
 * Rethrows the exception being handled to read its message; outside a catch block that rethrow
 * would terminate the program.
 */
#include "engine/ErrorSink.h"

namespace preflight {

std::string currentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace preflight
