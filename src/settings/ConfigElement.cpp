/*
 * Walks the element's children once, storing each under its name, so of two children with one
 * label the later wins.
 */
#include "settings/ConfigElement.h"

namespace preflight {

void applyConfigElement(Settings& settings, const XmlNode& config) {
  for (const XmlNode& child : config.items()) {
    if (child.isText()) continue;
    std::string name(child.label());
    // ASCII only: names are bytes and must not depend on the locale.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::vector<XmlNode> inner = child.items();
    Value value("");
    if (!inner.empty()) {
      if (inner.front().isText()) {
        value = std::string(inner.front().text());
      } else {
        value = std::make_shared<const XmlNode>(inner.front());
      }
    }
    settings.set(name, std::move(value));
  }
  // Runs even when config has no such child. The comparison is finished before set overwrites the
  // entry that used refers to.
  const Value& used = settings.get("USEDSDK");
  if (used.isText()) settings.set("USEDSDK", used.asText() == "1");
}

}  // namespace preflight
