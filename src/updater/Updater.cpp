#include "updater/Updater.h"

#include <algorithm>
#include <stdexcept>

namespace preflight {

Updater::Updater(Platform& platform, Settings& settings)
    : platform_(platform),
      settings_(settings),
      fileStore_(platform.fs, platform.dirs, platform.script, settings),
      identity_(platform, settings),
      reporter_(platform, settings, identity_) {}

Updater::~Updater() {
  // A request that outlived the updater must not call back into it.
  for (LiveRequest& live : live_) {
    if (!live.done) live.request->cancel();
  }
}

void Updater::emit(const std::string& event, StatusValue value) {
  if (handler) handler(event, value);
}

void Updater::requireHooks() const {
  if (!showAlert || !performWithDelayGlobal || !stopAllActions) {
    throw std::logic_error("updater: showAlert, performWithDelayGlobal and stopAllActions must be set first");
  }
}

std::string Updater::setting(const std::string& name) const {
  const Value& v = settings_.get(name);
  return v.isAbsent() ? std::string() : v.toText();
}

std::string Updater::resourceVersion() const {
  const Value& resource = settings_.get("RESOURCE");
  if (!resource.isNode() || !resource.asNode()) return "";
  const std::string* version = resource.asNode()->attr("resversion");
  return version ? *version : "";
}

ManifestMap Updater::readLocalMd5File() { return preflight::readLocalMd5File(fileStore_, downloadPath()); }

bool Updater::writeLocalMd5File() {
  return preflight::writeLocalMd5File(fileStore_, downloadPath(), localMd5Map);
}

std::shared_ptr<HttpRequest> Updater::startRequest(
    const std::string& url, double timeout, const std::string& downloadTarget,
    std::function<void(const std::string&, HttpRequest&)> onEvent) {
  releaseFinished();
  auto callback = [this, onEvent = std::move(onEvent)](const std::string& event, HttpRequest& request) {
    // Requests are released only outside their own callbacks, so the client
    // never runs on a request that was destroyed under it.
    struct Depth {
      int& d;
      explicit Depth(int& depth) : d(depth) { ++d; }
      ~Depth() { --d; }
    } depth(callbackDepth_);
    onEvent(event, request);
  };
  auto request = platform_.http.createRequest(url, HttpMethod::Get, std::move(callback));
  request->setTimeout(timeout);
  if (!downloadTarget.empty()) request->setDownloadTarget(downloadTarget);
  live_.push_back({request, false});
  request->start();
  return request;
}

void Updater::finishRequest(HttpRequest& request) {
  request.cancel();
  for (LiveRequest& live : live_) {
    if (live.request.get() == &request) live.done = true;
  }
}

void Updater::releaseFinished() {
  if (callbackDepth_ > 0) return;
  std::erase_if(live_, [](const LiveRequest& live) { return live.done; });
}

}  // namespace preflight
