/*
 * Turns an event into one flat JSON object and posts it without waiting. sendReport() asks
 * gateOpen() first, then has record() gather the device, identity and settings fields and lay the
 * caller's over them, writes the result out and hands it to post(). post() keeps each request in
 * live_ until its callback marks it done; the next post() drops the marked ones, and the
 * destructor cancels those not yet marked.
 */
#include "updater/Reporter.h"

#include <algorithm>
#include <optional>

#include "platform/HttpEvent.h"
#include "platform/Log.h"
#include "updater/JsonText.h"

namespace preflight {
namespace {

constexpr std::size_t kMinReportUrlBytes = 16;
// Only the log reads a report's answer, so a few KiB of it are plenty; the
// rest of a longer one is never held.
constexpr std::size_t kReportAnswerBytes = 4096;

// An absent setting gives nullopt, which put() turns into a missing field rather than a null or an
// empty text. Numbers stay numbers so that they are written bare; any other kind is sent as its
// text.
std::optional<ReportValue> reportValue(const Value& v) {
  if (v.isAbsent()) return std::nullopt;
  if (v.isNumber()) return v.asNumber();
  return v.toText();
}

void put(ReportFields& record, const std::string& name, std::optional<ReportValue> value) {
  if (value) record.emplace_back(name, std::move(*value));
}

void appendValue(std::string& out, const ReportValue& v) {
  if (const double* n = std::get_if<double>(&v)) {
    appendJsonNumber(out, *n);
  } else {
    appendJsonString(out, std::get<std::string>(v));
  }
}

}  // namespace

Reporter::Reporter(Platform& ports, Settings& settings, DeviceIdentity& identity)
    : ports_(ports), settings_(settings), identity_(identity) {}

Reporter::~Reporter() {
  for (auto& live : live_) {
    if (!live->done) live->request->cancel();
  }
}

bool Reporter::gateOpen(double level) const {
  std::optional<double> max = settings_.get("LOGLEVEL").toNumber();
  // Written as a negated <= so that a NaN on either side closes the gate too. With LOGLEVEL 2,
  // events of level 1 and 2 pass and one of level 3 does not.
  if (!max || !(level <= *max)) return false;
  const Value& url = settings_.get("REPORTURL");
  return url.isText() && url.asText().size() >= kMinReportUrlBytes;
}

ReportFields Reporter::record(const std::string& event, const ReportFields& extra) {
  Device& device = ports_.device;
  ReportFields r;
  put(r, "idfa", device.advertisingId());
  put(r, "deviceType", identity_.platform);
  put(r, "deviceVersion", device.systemVersion());
  put(r, "deviceModel", device.deviceModel());
  put(r, "appVersion", identity_.getAppVersion());
  put(r, "bid", identity_.getBundleID());
  put(r, "openudid", device.openUdid());
  put(r, "fvalue", reportValue(settings_.get("FVALUE")));
  // A present but falsy APPResVersion counts as not set: the app's own version then stands in with
  // ".0" added, so "1.4" is reported as "1.4.0". With neither usable the field is left out.
  const Value& resVersion = settings_.get("APPResVersion");
  if (resVersion.truthy()) {
    put(r, "resVersion", reportValue(resVersion));
  } else if (const Value& app = settings_.get("AppVersion"); !app.isAbsent()) {
    put(r, "resVersion", app.toText() + ".0");
  }
  put(r, "event", event);
  // Searching r for each field keeps its names unique: when extra holds a name twice, the later
  // value wins, in the position of the first.
  for (const auto& field : extra) {
    auto it = std::find_if(r.begin(), r.end(), [&](const auto& m) { return m.first == field.first; });
    if (it != r.end()) {
      it->second = field.second;
    } else {
      r.push_back(field);
    }
  }
  return r;
}

void Reporter::sendReport(const std::string& event, double level, const ReportFields& extra) {
  if (!gateOpen(level)) return;
  std::string body = "{";
  for (const auto& [name, value] : record(event, extra)) {
    appendJsonString(body, name);
    body += ':';
    appendValue(body, value);
    body += ',';
  }
  // "mac" closes every body, so there is never a trailing comma.
  appendJsonString(body, "mac");
  body += ':';
  appendJsonString(body, ports_.device.advertisingId());
  body += '}';
  post(settings_.get("REPORTURL").asText(), body);
}

void Reporter::post(const std::string& url, const std::string& body) {
  std::erase_if(live_, [](const std::shared_ptr<Live>& l) { return l->done; });
  auto live = std::make_shared<Live>();
  // The callback holds its Live weakly because Live owns the request and the request is given the
  // callback; a strong capture would be a cycle that keeps both alive.
  std::weak_ptr<Live> weak = live;
  live->request =
      ports_.http.createRequest(url, HttpMethod::Post, [weak](const std::string& ev, HttpRequest& req) {
        HttpEvent kind = classifyHttpEvent(ev, req);
        if (!isFinalHttpEvent(kind)) return;
        if (kind == HttpEvent::Completed && req.statusCode() == 200) log::print(req.body());
        // An answer past the body limit ends as an error even though its status is 200, so the
        // part received is logged here, with a note that it was cut.
        if (req.errorCode() == HttpRequest::kBodyTooLongError && req.statusCode() == 200) {
          log::print(req.body() + " [answer cut at " + std::to_string(kReportAnswerBytes) + " bytes]");
        }
        req.cancel();
        if (auto l = weak.lock()) l->done = true;
      });
  live->request->addHeader("X-Parse-Application-Id: " + settings_.text("REPORTAPPID"));
  live->request->addHeader("X-Parse-REST-API-Key: " + settings_.text("REPORTAPIKEY"));
  live->request->addHeader("Content-Type: application/json");
  live->request->setBody(body);
  live->request->setBodyLimit(kReportAnswerBytes);
  live->request->start();
  // Adding it after start() is sound even if the last event arrives during start(): the local
  // pointer keeps Live alive, so the flag is set and the next post() drops the entry.
  live_.push_back(std::move(live));
}

}  // namespace preflight
