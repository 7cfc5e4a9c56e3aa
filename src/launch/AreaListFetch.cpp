// The area-list fetch: one request per attempt, alternating over HOSTS, every
// failure retried one frame later, and after eleven attempts the user asked.
#include "launch/AreaListFetch.h"

#include <memory>

#include "engine/Engine.h"
#include "launch/UpdateApp.h"
#include "platform/Causes.h"
#include "platform/HttpEvent.h"
#include "platform/Log.h"
#include "settings/BoundedSetting.h"
#include "settings/ConfigElement.h"
#include "settings/XmlUtil.h"
#include "updater/DocumentSignature.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

// HOSTS as a list; a text (a config element can set one) is one host.
std::vector<std::string> hostsOf(const Value& hosts) {
  // Any other kind of value yields no hosts, which initAreaList() counts as a failed attempt.
  if (hosts.isList()) return hosts.asList();
  if (hosts.isText()) return {hosts.asText()};
  return {};
}

}  // namespace

// Requests still running are stopped here. Their callbacks also hold the app only weakly, so a
// late event finds nothing to act on.
AreaListFetch::~AreaListFetch() {
  if (areaListRequest_) areaListRequest_->cancel();
  if (areaListSignatureRequest_) areaListSignatureRequest_->cancel();
}

void AreaListFetch::initAreaList() {
  UpdateAppModuleValues& module = *app_.module_;
  // The limit is tested before a request is made, so the alert appears on the call after the last
  // allowed attempt has failed.
  if (module.areaListAttempts > kAreaListAttemptLimit) return showAreaListAlert();

  std::vector<std::string> hosts = hostsOf(app_.settings().get("HOSTS"));
  if (hosts.empty()) {
    // Nothing to ask: the attempt counts as failed, so the user gets the
    // alert instead of a loop that never ends.
    areaListFailure_ = "HOSTS names no host";
    ++module.areaListAttempts;
    return app_.later(&UpdateApp::initAreaList);
  }
  // The attempt counter doubles as the host selector: with two hosts, attempt 2 asks hosts[0] and
  // attempt 3 asks hosts[1].
  std::size_t index = static_cast<std::size_t>(module.areaListAttempts) % hosts.size();
  std::string url = hosts[index] + app_.textSetting("AREA_LIST_URL");

  // Each request counts its own progress events.
  auto progressCount = std::make_shared<int>(0);
  // Weak, because the app owns this fetch and through it the request; a strong pointer in the
  // callback would keep the app alive in a circle.
  std::weak_ptr<UpdateApp> weak = app_.weak_from_this();
  auto request = app_.ports().http.createRequest(
      url, HttpMethod::Get, [weak, progressCount](const std::string& event, HttpRequest& r) {
        if (auto self = weak.lock()) self->areaList_.onAreaListEvent(event, r, *progressCount);
      });
  request->setAcceptEncoding(kAreaListAcceptEncoding);
  request->setTimeout(boundedSetting(app_.settings(), "AREA_LIST_TIMEOUT", kAreaListTimeoutSeconds,
                                     kMinAreaListTimeoutSeconds, kMaxAreaListTimeoutSeconds));
  // The setting is held between 1 byte and 4 GiB, with the default limit for when it gives no
  // value.
  request->setBodyLimit(static_cast<std::size_t>(
      boundedSetting(app_.settings(), "AREALISTLIMIT", kDefaultAreaListLimitBytes, 1, 1ULL << 32)));
  request->start();
  areaListRequest_ = std::move(request);
  // Counted when the request starts, whatever comes of it, so each retry moves on to the next host
  // and nearer to the alert.
  ++module.areaListAttempts;
  app_.launcher_.updater().sendReport("requestarealist", 2);
}

void AreaListFetch::showAreaListAlert() {
  // Taken outside the weak pointer, so that Quit still works when the app object is gone by the
  // time the user answers.
  ScriptHost* script = &app_.ports().script;
  std::weak_ptr<UpdateApp> weak = app_.weak_from_this();
  causes::report("area list: " + areaListFailure_);
  app_.alert(alerts::kAreaListRetry, [weak, script](AlertButton pressed) {
    if (pressed == AlertButton::Quit) return script->exit(kExitByDialog);
    if (auto self = weak.lock()) {
      // Restarting at 1 begins the new round with the second host, if there is one, and leaves
      // room below the limit for more attempts.
      self->module_->areaListAttempts = 1;
      self->later(&UpdateApp::initAreaList);
    }
  });
}

// Each way a request can end leads to just one follow-up: an accepted document, a signature fetch,
// or a retry through later(). Kinds of event not handled here are ignored.
void AreaListFetch::onAreaListEvent(const std::string& event, HttpRequest& request, int& progressCount) {
  HttpEvent kind = classifyHttpEvent(event, request);
  if (kind == HttpEvent::Failed) {
    areaListFailure_ = causes::ofRequest(event, request);
    request.cancel();
    return app_.later(&UpdateApp::initAreaList);
  }
  if (kind == HttpEvent::Progress) {
    // Exactly kAreaListProgressLimit pieces are still accepted; the next one ends the attempt. The
    // count is per request, so a retry starts again from zero.
    if (++progressCount > kAreaListProgressLimit) {
      areaListFailure_ = request.url() + ": the answer came in more than " +
                         std::to_string(kAreaListProgressLimit) + " pieces";
      request.cancel();
      app_.later(&UpdateApp::initAreaList);
    }
    return;
  }
  if (kind == HttpEvent::Completed) {
    if (request.statusCode() != 200) {
      areaListFailure_ = causes::ofRequest(event, request);
    } else if (DocumentSignature signature(app_.settings(), app_.ports().signatures); signature.required()) {
      // The body is neither parsed nor applied yet: nothing from it reaches the settings until its
      // signature has been checked.
      return fetchAreaListSignature(request.body(), request.url(), std::move(signature));
    } else if (acceptAreaList(request.body(), request.url())) {
      return;
    }
    // Reached after a status other than 200 or a document that was not accepted; areaListFailure_
    // already holds the cause.
    return app_.later(&UpdateApp::initAreaList);
  }
  if (kind == HttpEvent::Errored) {
    areaListFailure_ = causes::ofRequest(event, request);
    app_.later(&UpdateApp::initAreaList);
  }
}

void AreaListFetch::fetchAreaListSignature(std::string body, const std::string& url,
                                           DocumentSignature signature) {
  // The body and the checker must outlast this call. Shared pointers keep them alive with the
  // callback, and copies of the callback then refer to the same two objects.
  auto held = std::make_shared<std::string>(std::move(body));
  auto check = std::make_shared<DocumentSignature>(std::move(signature));
  std::weak_ptr<UpdateApp> weak = app_.weak_from_this();
  auto request = app_.ports().http.createRequest(
      DocumentSignature::signatureUrl(url), HttpMethod::Get,
      [weak, held, check, url](const std::string& event, HttpRequest& r) {
        DocumentSignature::Verdict verdict = check->onSignatureEvent(event, r, *held);
        // No verdict yet means the signature is still arriving, so later events are awaited.
        if (!verdict.done) return;
        r.cancel();
        auto self = weak.lock();
        if (!self) return;
        AreaListFetch& fetch = self->areaList_;
        // An empty fault means the signature passed, but the document can still fail to parse or
        // lack the needed elements. acceptAreaList() then records its own cause, which is why the
        // block below writes one only for a fault.
        if (!verdict.fault && fetch.acceptAreaList(*held, url)) return;
        // A refused document is that host's failure: the next attempt goes to
        // the other host.
        if (verdict.fault) {
          fetch.areaListFailure_ = url + " refused: " + *verdict.fault;
          log::print("area list " + fetch.areaListFailure_);
        }
        self->later(&UpdateApp::initAreaList);
      });
  request->setTimeout(kAreaListSignatureTimeoutSeconds);
  request->start();
  areaListSignatureRequest_ = std::move(request);
}

// Returns true once the app has been moved on to its next step, and false with areaListFailure_
// set, in which case the caller schedules the retry.
bool AreaListFetch::acceptAreaList(const std::string& body, const std::string& url) {
  XmlNode document;
  try {
    // The whole document is parsed before anything is applied, so one that does not parse leaves
    // the settings untouched.
    document = XmlUtil::collect(body);
  } catch (const ScriptError& e) {
    // The reader's messages stay off the screen: a bad document is one more
    // failed attempt, its cause kept for the line beside the alert.
    areaListFailure_ = url + ": the document does not parse: " + e.what();
    return false;
  }
  // Comes before the checks because they read the settings, not the document: a config element can
  // change the very values they look at.
  applyAreaList(document);

  Settings& s = app_.settings();
  // The package update goes first: when both RESOURCE and AREA_LIST are set and packages are
  // downloaded, checkUpdate() runs and the root scene is not started from here.
  if (s.truthy("IS_DOWNLOAD_PACKAGE") && s.truthy("RESOURCE")) {
    servedBy_ = url;
    app_.checkUpdate();
    return true;
  }
  if (s.truthy("AREA_LIST")) {
    servedBy_ = url;
    app_.runRootScene();
    return true;
  }
  areaListFailure_ = url + ": the document has no areas element" +
                     (s.truthy("IS_DOWNLOAD_PACKAGE") ? " and no resources element" : "");
  return false;
}

// Elements take effect in document order, so of two areas elements the later one stays. Text
// between elements and unknown labels are skipped.
void AreaListFetch::applyAreaList(const XmlNode& document) {
  Settings& s = app_.settings();
  for (const XmlNode& node : document.items()) {
    if (node.isText()) continue;
    if (node.label() == "areas") {
      // The node is copied because the parsed document is a local of the caller and is gone once
      // the fetch returns.
      s.set("AREA_LIST", std::make_shared<const XmlNode>(node));
    } else if (node.label() == "resources") {
      s.set("RESOURCE", std::make_shared<const XmlNode>(node));
    } else if (node.label() == "config") {
      // The download root is fixed at start-up: a server must not move where
      // the updater writes.
      Value downloadPath = s.get("DOWNLOAD_PATH");
      applyConfigElement(s, node);
      s.set("DOWNLOAD_PATH", std::move(downloadPath));
    } else if (node.label() == "sdkconfig") {
      applySdkConfig(node);
    }
  }
}

// Merges into the existing map: with a=1 and b=2 stored, an element holding b=3 leaves a=1 and
// b=3.
void AreaListFetch::applySdkConfig(const XmlNode& sdkconfig) {
  Settings& s = app_.settings();
  Value map = s.get("SDKCONFIG");
  // A setting that is missing or of another kind is replaced by an empty map, since asMap() below
  // needs one.
  if (!map.isMap()) map = Value(TextMap{});
  TextMap& entries = map.asMap();
  for (const XmlNode& child : sdkconfig.items()) {
    if (child.isText()) continue;
    // A child without text is stored as an empty string, so its key is still present.
    entries[std::string(child.label())] = std::string(child.firstText().value_or(""));
  }
  s.set("SDKCONFIG", std::move(map));
}

}  // namespace preflight
