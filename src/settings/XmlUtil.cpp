#include "settings/XmlUtil.h"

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

std::shared_ptr<XmlNode> makeNode(const Tag& tag) {
  auto node = std::make_shared<XmlNode>();
  node->label = std::string(tag.name);
  node->xarg = XmlUtil::parseargs(tag.attrs);
  return node;
}

}  // namespace

std::map<std::string, std::string> XmlUtil::parseargs(std::string_view s) {
  std::map<std::string, std::string> args;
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
        args[std::string(s.substr(i, nameEnd - i))] = std::string(s.substr(nameEnd + 2, close - nameEnd - 2));
        i = close + 1;
        continue;
      }
      none = true;
    }
    // Every start inside this run meets the same "=" and quote, so all fail alike.
    i = nameEnd;
  }
  return args;
}

std::shared_ptr<XmlNode> XmlUtil::collect(std::string_view s) {
  auto document = std::make_shared<XmlNode>();
  std::vector<std::shared_ptr<XmlNode>> stack{document};
  std::size_t pos = 0;
  while (auto tag = nextTag(s, pos)) {
    std::string_view text = s.substr(pos, tag->begin - pos);
    if (hasContent(text)) stack.back()->items.emplace_back(std::string(text));
    if (tag->emptyMark) {
      auto node = makeNode(*tag);
      node->empty = true;
      stack.back()->items.emplace_back(std::move(node));
    } else if (!tag->closing) {
      stack.push_back(makeNode(*tag));
    } else {
      std::shared_ptr<XmlNode> toClose = std::move(stack.back());
      stack.pop_back();
      if (stack.empty()) throw XmlError("nothing to close with " + std::string(tag->name));
      if (toClose->label != tag->name) {
        throw XmlError("trying to close " + toClose->label + " with " + std::string(tag->name));
      }
      stack.back()->items.emplace_back(std::move(toClose));
    }
    pos = tag->end;
  }
  std::string_view rest = s.substr(pos);
  if (hasContent(rest)) stack.back()->items.emplace_back(std::string(rest));
  if (stack.size() > 1) throw XmlError("unclosed " + stack.back()->label);
  return document;
}

}  // namespace preflight
