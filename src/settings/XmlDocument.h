#pragma once
// What the XML reader makes of a document, in three flat arrays: a copy of
// the text, the nodes (elements and texts, in document order) and the
// attributes. Nodes name their bytes by offset into the copy, their first
// child and next sibling by index, and their attributes by where they start
// (they run up to the next node's start). So a document costs its text once
// more plus 20 bytes a node and 16 an attribute, whatever its shape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace preflight {

struct XmlDocument {
  enum class Kind : std::uint8_t { Document, Element, EmptyElement, Text };
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // Texts this long or longer are refused: a length keeps the kind in its top
  // two bits.
  static constexpr std::size_t kMaxText = std::size_t{1} << 30;

  struct Node {
    std::uint32_t offset;       // of the label, or of the text
    std::uint32_t lengthKind;   // the length, and the kind above bit 30
    std::uint32_t attrBegin;    // the first attribute's index
    std::uint32_t firstChild;   // kNone without one
    std::uint32_t nextSibling;  // kNone for the last

    static Node make(std::uint32_t offset, std::uint32_t length, std::uint32_t attrBegin, Kind kind) {
      return {offset, length | (static_cast<std::uint32_t>(kind) << 30), attrBegin, kNone, kNone};
    }
    std::uint32_t length() const { return lengthKind & ((1u << 30) - 1); }
    Kind kind() const { return static_cast<Kind>(lengthKind >> 30); }
  };
  struct Attr {
    std::uint32_t nameOffset, nameLength, valueOffset, valueLength;
  };

  std::string text;
  std::vector<Node> nodes;  // the document node first
  std::vector<Attr> attrs;
  // The most bytes the reader held at once while it built the document (the
  // arrays' capacities and its stack of open elements).
  std::size_t peakBytes = 0;

  std::string_view view(std::uint32_t offset, std::uint32_t length) const {
    return {text.data() + offset, length};
  }
  std::uint32_t attrEnd(std::uint32_t node) const {
    return node + 1 < nodes.size() ? nodes[node + 1].attrBegin : static_cast<std::uint32_t>(attrs.size());
  }
  std::size_t bytes() const {
    return text.capacity() + nodes.capacity() * sizeof(Node) + attrs.capacity() * sizeof(Attr);
  }
};

}  // namespace preflight
