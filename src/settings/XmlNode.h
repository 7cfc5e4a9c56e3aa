#pragma once
// A node of a document the XML reader made (XmlDocument.h): the document
// itself (no label), an element or a text. A small handle that shares the
// document, so a node kept in the settings keeps the whole document alive and
// copying one costs nothing. A default-made node is null.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/XmlDocument.h"

namespace preflight {

class XmlNode {
 public:
  XmlNode() = default;
  XmlNode(std::shared_ptr<const XmlDocument> document, std::uint32_t index)
      : doc_(std::move(document)), index_(index) {}

  explicit operator bool() const { return doc_ != nullptr; }
  bool isText() const { return doc_ && node().kind() == XmlDocument::Kind::Text; }
  // A text's bytes as written; "" for the document and elements.
  std::string_view text() const {
    return isText() ? doc_->view(node().offset, node().length()) : std::string_view();
  }
  // An element's label; "" for the document and texts.
  std::string_view label() const;
  // Written as a self-closing tag.
  bool empty() const { return doc_ && node().kind() == XmlDocument::Kind::EmptyElement; }
  // The value of the last attribute of that name.
  std::optional<std::string_view> attr(std::string_view name) const;
  // Every attribute as written, in order; of two with one name the later wins.
  std::vector<std::pair<std::string_view, std::string_view>> attrs() const;
  // Texts and child elements, in document order.
  std::vector<XmlNode> items() const;
  // The first item when it is a text.
  std::optional<std::string_view> firstText() const;
  const std::shared_ptr<const XmlDocument>& document() const { return doc_; }

 private:
  const XmlDocument::Node& node() const { return doc_->nodes[index_]; }

  std::shared_ptr<const XmlDocument> doc_;
  std::uint32_t index_ = 0;
};

}  // namespace preflight
