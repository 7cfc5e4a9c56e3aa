/*
 * Maps an event's name to its meaning; for names outside the three known ones, the request's error
 * code decides between Errored and Other.
 */
#include "platform/HttpEvent.h"

namespace preflight {

HttpEvent classifyHttpEvent(const std::string& event, const HttpRequest& request) {
  if (event == "progress") return HttpEvent::Progress;
  if (event == "completed") return HttpEvent::Completed;
  if (event == "failed") return HttpEvent::Failed;
  return request.errorCode() != 0 ? HttpEvent::Errored : HttpEvent::Other;
}

}  // namespace preflight
