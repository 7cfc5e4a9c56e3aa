#pragma once
// Event reports: a small JSON object describing the device, the app and an
// event, posted to REPORTURL. Fire and forget: nothing waits for the answer,
// a failed report is lost and never retried.
//
// A report goes out only when LOGLEVEL reads as a number (a number, or a text
// that is one) at least the event's level, and REPORTURL is a text longer
// than 15 bytes. The application id and API key travel only in their request
// headers; nothing here logs them. Engine thread only; the HTTP events come
// back on it.
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Platform.h"
#include "settings/Settings.h"
#include "updater/DeviceIdentity.h"

namespace preflight {

// A report value: a text, or a number (written bare).
using ReportValue = std::variant<std::string, double>;
// Fields in order; copied over the record, a field of the same name replacing
// the member in place, others appended.
using ReportFields = std::vector<std::pair<std::string, ReportValue>>;

class Reporter {
 public:
  // Keeps references to all three; they must outlive this object.
  Reporter(Platform& ports, Settings& settings, DeviceIdentity& identity);
  // Reports still in flight are cancelled, so none calls back into a dead object.
  ~Reporter();
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // Builds the record, writes the body with "mac" last and starts the POST.
  // Returns at once; a 200 answer's text goes to the log, at most its first
  // 4 KiB: a longer answer ends the request there.
  void sendReport(const std::string& event, double level, const ReportFields& extra = {});

 private:
  bool gateOpen(double level) const;
  ReportFields record(const std::string& event, const ReportFields& extra);
  void post(const std::string& url, const std::string& body);

  Platform& ports_;
  Settings& settings_;
  DeviceIdentity& identity_;

  // Held until their last event, then dropped at the next report, outside
  // their own callbacks.
  struct Live {
    std::shared_ptr<HttpRequest> request;
    bool done = false;
  };
  std::vector<std::shared_ptr<Live>> live_;
};

}  // namespace preflight
