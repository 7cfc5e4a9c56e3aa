#pragma once
// What one event of an HTTP request means to the code that made it. Clients
// name their events ("progress", "completed", "failed", and others of their
// own); every handler asks this one classifier rather than comparing names
// and working out the error case again.
#include <string>

#include "platform/HttpClient.h"

namespace preflight {

enum class HttpEvent {
  Progress,   // "progress": more of the body arrived
  Completed,  // "completed": the answer is whole; statusCode() says what it is
  Failed,     // "failed": the transfer ended without an answer
  Errored,    // another event carrying an error code: the transfer ended too
  Other,      // another event without an error: nothing to act on
};

HttpEvent classifyHttpEvent(const std::string& event, const HttpRequest& request);

// The last event of a request: Completed, Failed or Errored.
inline bool isFinalHttpEvent(HttpEvent e) {
  return e == HttpEvent::Completed || e == HttpEvent::Failed || e == HttpEvent::Errored;
}

}  // namespace preflight
