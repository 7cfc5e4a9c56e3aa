#include "settings/XmlUtil.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace preflight {
namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isAttrNameChar(char c) { return isAsciiAlnum(c) || c == '-'; }
bool isTagNameChar(char c) { return isAsciiAlnum(c) || c == '_' || c == ':'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool hasContent(std::string_view s) {
  for (char c : s) {
    if (!isBlank(c)) return true;
  }
  return false;
}

struct Tag {
  std::size_t begin;  // the "<"
  std::size_t end;    // just behind the ">"
  bool closing;
  bool emptyMark;
  std::string_view name;
  std::string_view attrs;
};

// The first tag at or after pos. A tag ends at the first ">" behind its name;
// a "/" directly in front of that ">" is the empty mark.
std::optional<Tag> nextTag(std::string_view s, std::size_t pos) {
  for (std::size_t lt = s.find('<', pos); lt != std::string_view::npos; lt = s.find('<', lt + 1)) {
    std::size_t p = lt + 1;
    bool closing = p < s.size() && s[p] == '/';
    if (closing) ++p;
    std::size_t nameEnd = p;
    while (nameEnd < s.size() && isTagNameChar(s[nameEnd])) ++nameEnd;
    if (nameEnd == p) continue;
    std::size_t gt = s.find('>', nameEnd);
    // With no ">" left, no later "<" can start a tag either.
    if (gt == std::string_view::npos) return std::nullopt;
    bool emptyMark = gt > nameEnd && s[gt - 1] == '/';
    std::size_t attrEnd = emptyMark ? gt - 1 : gt;
    return Tag{
        lt, gt + 1, closing, emptyMark, s.substr(p, nameEnd - p), s.substr(nameEnd, attrEnd - nameEnd)};
  }
  return std::nullopt;
}

// Calls fn(name, value) for each attribute name="value" or name='value', in
// order.
template <class Fn>
void forEachAttr(std::string_view s, Fn&& fn) {
  // Once a quote has no partner behind some place, it has none behind any later
  // one either; remembering that keeps hostile input linear.
  bool unmatched[2] = {false, false};
  std::size_t i = 0;
  while (i < s.size()) {
    if (!isAttrNameChar(s[i])) {
      ++i;
      continue;
    }
    std::size_t nameEnd = i;
    while (nameEnd < s.size() && isAttrNameChar(s[nameEnd])) ++nameEnd;
    if (nameEnd + 1 < s.size() && s[nameEnd] == '=' && (s[nameEnd + 1] == '"' || s[nameEnd + 1] == '\'')) {
      const char quote = s[nameEnd + 1];
      bool& none = unmatched[quote == '"' ? 0 : 1];
      std::size_t close = none ? std::string_view::npos : s.find(quote, nameEnd + 2);
      if (close != std::string_view::npos) {
        fn(s.substr(i, nameEnd - i), s.substr(nameEnd + 2, close - nameEnd - 2));
        i = close + 1;
        continue;
      }
      none = true;
    }
    // Every start inside this run meets the same "=" and quote, so all fail alike.
    i = nameEnd;
  }
}

// What a document needs: its nodes and attributes, and its deepest nesting.
struct Counts {
  std::size_t nodes = 0, attrs = 0, depth = 0;
};

// Calls onText(text) for each text worth keeping and onTag(tag) for each tag,
// in document order.
template <class OnText, class OnTag>
void scan(std::string_view s, OnText&& onText, OnTag&& onTag) {
  std::size_t pos = 0;
  while (auto tag = nextTag(s, pos)) {
    std::string_view text = s.substr(pos, tag->begin - pos);
    if (hasContent(text)) onText(text);
    onTag(*tag);
    pos = tag->end;
  }
  std::string_view rest = s.substr(pos);
  if (hasContent(rest)) onText(rest);
}

Counts countOf(std::string_view s) {
  Counts c;
  std::size_t depth = 0;
  scan(
      s, [&](std::string_view) { ++c.nodes; },
      [&](const Tag& tag) {
        if (tag.closing && !tag.emptyMark) {
          if (depth > 0) --depth;
          return;
        }
        ++c.nodes;
        forEachAttr(tag.attrs, [&](std::string_view, std::string_view) { ++c.attrs; });
        if (!tag.emptyMark) c.depth = std::max(c.depth, ++depth);
      });
  return c;
}

// Builds a document, keeping count of the most it holds at once.
class Builder {
 public:
  // Room for exactly what a first pass counted, so nothing grows or moves.
  Builder(std::string_view s, const Counts& counts) : doc_(std::make_shared<XmlDocument>()) {
    doc_->text.assign(s);
    doc_->nodes.reserve(counts.nodes + 1);
    doc_->attrs.reserve(counts.attrs);
    open_.reserve(counts.depth + 1);
    doc_->nodes.push_back(XmlDocument::Node::make(0, 0, 0, XmlDocument::Kind::Document));
    open_.push_back({0, XmlDocument::kNone});
    count(0);
  }
  std::string_view text() const { return doc_->text; }
  std::uint32_t offsetOf(std::string_view part) const {
    return static_cast<std::uint32_t>(part.data() - doc_->text.data());
  }
  std::string_view openLabel() const {
    const XmlDocument::Node& n = doc_->nodes[open_.back().index];
    return doc_->view(n.offset, n.length());
  }
  bool onlyTheDocumentOpen() const { return open_.size() == 1; }

  void addText(std::string_view text) { add(text, XmlDocument::Kind::Text, {}); }
  // An element; it stays open for its children unless it is empty.
  void addElement(const Tag& tag) {
    std::uint32_t index = add(
        tag.name, tag.emptyMark ? XmlDocument::Kind::EmptyElement : XmlDocument::Kind::Element, tag.attrs);
    if (!tag.emptyMark) {
      std::size_t grown = grows(open_);
      open_.push_back({index, XmlDocument::kNone});
      count(grown);
    }
  }
  void close() { open_.pop_back(); }
  std::shared_ptr<XmlDocument> finish() { return std::move(doc_); }

 private:
  struct Open {
    std::uint32_t index;
    std::uint32_t lastChild;
  };

  // The bytes an append to v frees right after it moved: its old buffer.
  template <class V>
  static std::size_t grows(const V& v) {
    return v.size() == v.capacity() ? v.capacity() * sizeof(typename V::value_type) : 0;
  }
  void count(std::size_t transient) {
    doc_->peakBytes = std::max(doc_->peakBytes, doc_->bytes() + open_.capacity() * sizeof(Open) + transient);
  }

  std::uint32_t add(std::string_view bytes, XmlDocument::Kind kind, std::string_view attrs) {
    std::uint32_t index = static_cast<std::uint32_t>(doc_->nodes.size());
    std::size_t grown = grows(doc_->nodes);
    doc_->nodes.push_back(XmlDocument::Node::make(offsetOf(bytes), static_cast<std::uint32_t>(bytes.size()),
                                                  static_cast<std::uint32_t>(doc_->attrs.size()), kind));
    count(grown);
    forEachAttr(attrs, [&](std::string_view name, std::string_view value) {
      std::size_t attrsGrown = grows(doc_->attrs);
      doc_->attrs.push_back({offsetOf(name), static_cast<std::uint32_t>(name.size()), offsetOf(value),
                             static_cast<std::uint32_t>(value.size())});
      count(attrsGrown);
    });
    Open& parent = open_.back();
    if (parent.lastChild == XmlDocument::kNone) {
      doc_->nodes[parent.index].firstChild = index;
    } else {
      doc_->nodes[parent.lastChild].nextSibling = index;
    }
    parent.lastChild = index;
    return index;
  }

  std::shared_ptr<XmlDocument> doc_;
  std::vector<Open> open_;
};

}  // namespace

std::map<std::string, std::string> XmlUtil::parseargs(std::string_view s) {
  std::map<std::string, std::string> args;
  forEachAttr(s, [&](std::string_view name, std::string_view value) {
    args[std::string(name)] = std::string(value);
  });
  return args;
}

XmlNode XmlUtil::collect(std::string_view input) {
  // Offsets and lengths are 30 bits wide.
  if (input.size() >= XmlDocument::kMaxText) throw XmlError("the document is larger than 1 GiB");
  Builder build(input, countOf(input));
  scan(
      build.text(), [&](std::string_view text) { build.addText(text); },
      [&](const Tag& tag) {
        // The empty mark wins over the closing mark.
        if (tag.emptyMark || !tag.closing) return build.addElement(tag);
        if (build.onlyTheDocumentOpen()) throw XmlError("nothing to close with " + std::string(tag.name));
        if (build.openLabel() != tag.name) {
          throw XmlError("trying to close " + std::string(build.openLabel()) + " with " +
                         std::string(tag.name));
        }
        build.close();
      });
  if (!build.onlyTheDocumentOpen()) throw XmlError("unclosed " + std::string(build.openLabel()));
  return XmlNode(build.finish(), 0);
}

}  // namespace preflight
