#pragma once
// A node of the XML reader: an element, or the document itself (no label).
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace preflight {

struct XmlNode;
using XmlItem = std::variant<std::string, std::shared_ptr<XmlNode>>;

struct XmlNode {
  std::string label;                         // empty for the document node
  std::map<std::string, std::string> xarg;   // attributes
  bool empty = false;                        // written as a self-closing tag
  std::vector<XmlItem> items;                // texts and child nodes, in document order

  const std::string* attr(const std::string& name) const {
    auto it = xarg.find(name);
    return it == xarg.end() ? nullptr : &it->second;
  }
  // The first item when it is a text; nullptr otherwise.
  const std::string* firstText() const {
    if (items.empty()) return nullptr;
    return std::get_if<std::string>(&items.front());
  }
};

}  // namespace preflight
