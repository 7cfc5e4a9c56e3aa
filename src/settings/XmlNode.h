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
  std::string label;                        // empty for the document node
  std::map<std::string, std::string> xarg;  // attributes
  bool empty = false;                       // written as a self-closing tag
  std::vector<XmlItem> items;               // texts and child nodes, in document order

  // Takes deep trees apart with a list instead of recursion, so dropping a
  // hostile document nested a million deep cannot run out of stack. Children
  // still owned elsewhere (a node kept in the settings) are left whole.
  ~XmlNode() {
    std::vector<std::shared_ptr<XmlNode>> doomed;
    auto release = [&doomed](std::vector<XmlItem>& from) {
      for (XmlItem& item : from) {
        auto* child = std::get_if<std::shared_ptr<XmlNode>>(&item);
        if (child && *child && child->use_count() == 1) doomed.push_back(std::move(*child));
      }
    };
    release(items);
    while (!doomed.empty()) {
      std::shared_ptr<XmlNode> node = std::move(doomed.back());
      doomed.pop_back();
      release(node->items);
    }
  }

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
