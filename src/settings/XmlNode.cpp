/*
 * Reads the document's flat arrays through the handle's index, and a null handle gives empty
 * results. The views returned point into the document's text, so they last only as long as some
 * handle keeps the document alive.
 */
#include "settings/XmlNode.h"

namespace preflight {

std::string_view XmlNode::label() const {
  if (!doc_) return {};
  const XmlDocument::Node& n = node();
  if (n.kind() != XmlDocument::Kind::Element && n.kind() != XmlDocument::Kind::EmptyElement) return {};
  return doc_->view(n.offset, n.length());
}

std::optional<std::string_view> XmlNode::attr(std::string_view name) const {
  if (!doc_) return std::nullopt;
  // Runs backwards so that the last duplicate is found first. The index stays one above the entry
  // read, which keeps the unsigned counter from passing below zero.
  for (std::uint32_t i = doc_->attrEnd(index_); i > node().attrBegin; --i) {
    const XmlDocument::Attr& a = doc_->attrs[i - 1];
    if (doc_->view(a.nameOffset, a.nameLength) == name) return doc_->view(a.valueOffset, a.valueLength);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> XmlNode::attrs() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  if (!doc_) return out;
  for (std::uint32_t i = node().attrBegin; i < doc_->attrEnd(index_); ++i) {
    const XmlDocument::Attr& a = doc_->attrs[i];
    out.emplace_back(doc_->view(a.nameOffset, a.nameLength), doc_->view(a.valueOffset, a.valueLength));
  }
  return out;
}

std::vector<XmlNode> XmlNode::items() const {
  std::vector<XmlNode> out;
  if (!doc_) return out;
  for (std::uint32_t i = node().firstChild; i != XmlDocument::kNone; i = doc_->nodes[i].nextSibling)
    out.emplace_back(doc_, i);
  return out;
}

// Looks at the first child only: <a>hi<b/></a> gives "hi", <a><b/>hi</a> gives nothing.
std::optional<std::string_view> XmlNode::firstText() const {
  if (!doc_ || node().firstChild == XmlDocument::kNone) return std::nullopt;
  XmlNode first(doc_, node().firstChild);
  if (!first.isText()) return std::nullopt;
  return first.text();
}

}  // namespace preflight
