#include "settings/ConfigElement.h"

namespace preflight {

void applyConfigElement(Settings& settings, const XmlNode& config) {
  for (const XmlItem& item : config.items) {
    const auto* child = std::get_if<std::shared_ptr<XmlNode>>(&item);
    if (!child || !*child) continue;
    std::string name = (*child)->label;
    // ASCII only: names are bytes and must not depend on the locale.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const std::vector<XmlItem>& inner = (*child)->items;
    Value value("");
    if (!inner.empty()) {
      if (const auto* text = std::get_if<std::string>(&inner.front())) {
        value = *text;
      } else {
        value = NodePtr(std::get<std::shared_ptr<XmlNode>>(inner.front()));
      }
    }
    settings.set(name, std::move(value));
  }
  const Value& used = settings.get("USEDSDK");
  if (used.isText()) settings.set("USEDSDK", used.asText() == "1");
}

}  // namespace preflight
