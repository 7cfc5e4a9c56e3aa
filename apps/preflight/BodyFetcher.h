#pragma once
// Reads one body, from an http(s) address or a local file, handing it over in
// chunks. Each object holds its own connection state, so each worker thread of
// a check keeps one and reuses its connections. Not shared between threads.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace preflight {

struct FetchOutcome {
  bool ok = false;    // the whole body was handed over (status 200, or a file read to its end)
  int status = 0;     // the HTTP status; 200 for a file read, 404 for a missing file
  std::string error;  // why not ok, for a message: "HTTP 404", "timed out after 30 s", ...
};

class BodyFetcher {
 public:
  BodyFetcher();
  ~BodyFetcher();
  BodyFetcher(const BodyFetcher&) = delete;
  BodyFetcher& operator=(const BodyFetcher&) = delete;

  // location: "http://..." or "https://..." (already encoded, as requestPathFor
  // of updater/SavePath.h does for the launcher), else a file path.
  // onChunk returns false to stop (the outcome is then not ok, with its error
  // left empty for the caller to fill).
  FetchOutcome fetch(const std::string& location, const std::function<bool(std::string_view)>& onChunk);

  static bool isAddress(const std::string& location);

 private:
  struct Curl;
  std::unique_ptr<Curl> curl_;
};

}  // namespace preflight
