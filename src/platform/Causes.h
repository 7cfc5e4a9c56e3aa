#pragma once
// Why a failure that a person is about to see happened. The launcher reports
// one short line beside each alert it raises on a failure, naming the stage,
// the address and the cause ("area list: https://host/x.xml: HTTP 404"); the
// program decides where the line goes (the desktop program: standard error).
// Unlike the log, the build settings never silence it, and the alert texts
// themselves stay as they are. Engine thread.
#include <functional>
#include <string>

namespace preflight {
class HttpRequest;
}

namespace preflight::causes {

using Sink = std::function<void(const std::string& line)>;

// An empty sink drops the lines (the default).
void setSink(Sink sink);
void report(const std::string& line);

// What went wrong with a request whose final event is `event`: "URL: HTTP 404"
// for an answer, "URL: " and the client's error text for a failed transfer.
std::string ofRequest(const std::string& event, const HttpRequest& request);

}  // namespace preflight::causes
