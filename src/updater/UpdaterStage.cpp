#include "updater/UpdaterStage.h"

#include "platform/Log.h"

namespace preflight {

void UpdaterStage::emit(const std::string& event, StatusValue value) const {
  // The stages of an update, for people who time a launch; one line per file
  // would drown them.
  if (event != "progress") log::printf("updater: %s", event.c_str());
  if (handler_) handler_(event, value);
}

void UpdaterStage::showAlert(const AlertEntry& alert, std::function<void(AlertButton)> onPress) const {
  hooks_.showAlert(std::string(alert.title), std::string(alert.message), alert.labels(),
                   alert.namingPresses(std::move(onPress)));
}

std::string UpdaterStage::setting(const std::string& name) const { return settings_.asText(name); }

std::string UpdaterStage::resourceVersion() const {
  const Value& resource = settings_.get("RESOURCE");
  if (!resource.isNode() || !resource.asNode()) return "";
  return std::string(resource.asNode()->attr("resversion").value_or(""));
}

}  // namespace preflight
