/*
 * Passes failure lines to one process-wide sink and builds the request part of such a line.
 */
#include "platform/Causes.h"

#include "platform/HttpClient.h"

namespace preflight::causes {
namespace {

Sink& sink() {
  static Sink s;
  return s;
}

}  // namespace

void setSink(Sink s) { sink() = std::move(s); }

void report(const std::string& line) {
  if (sink()) sink()(line);
}

std::string ofRequest(const std::string& event, const HttpRequest& request) {
  std::string why;
  if (event == "completed") {
    why = "HTTP " + std::to_string(request.statusCode());
  } else {
    why = request.errorMessage();
    // An empty client text with event "failed" and code 7 gives "failed (error 7)".
    if (why.empty()) why = event + " (error " + std::to_string(request.errorCode()) + ")";
  }
  return request.url() + ": " + why;
}

}  // namespace preflight::causes
