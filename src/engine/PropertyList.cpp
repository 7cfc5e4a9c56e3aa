/*
 * Reads an XML property list by recursive descent: openTag consumes an opening tag, value picks
 * the reading by its name, and container calls value again for nested entries. The methods share
 * one cursor, pos_, which moves forward through the text. A failure records its reason and travels
 * up as nullopt or false, so no partial tree is returned. The lookups on the finished tree and the
 * separate number-tuple reader need no parser state.
 */
#include "engine/PropertyList.h"

#include <charconv>

namespace preflight {
namespace {

// Bounds the recursion between value and container. The root is depth 0, so 65 levels are accepted
// and the next is refused.
constexpr int kMaxDepth = 64;

// Holds a view of the text and a reference to the caller's error string; both must outlive the
// parser.
class Parser {
 public:
  Parser(std::string_view s, std::string& error) : s_(s), error_(error) {}

  // Accepts either one value wrapped in plist or a bare value. The wrapper doesn't count towards
  // the depth.
  std::optional<PlistValue> root() {
    skipMisc();
    std::string name;
    bool selfClosing = false;
    if (!openTag(name, selfClosing)) return fail("no root element");
    std::optional<PlistValue> v;
    if (name == "plist") {
      if (selfClosing) return fail("empty plist");
      skipMisc();
      std::string inner;
      bool innerSelf = false;
      if (!openTag(inner, innerSelf)) return fail("plist holds no value");
      v = value(inner, innerSelf, 0);
      if (!v) return std::nullopt;
      skipMisc();
      if (!closeTag("plist")) return std::nullopt;
    } else {
      v = value(name, selfClosing, 0);
      if (!v) return std::nullopt;
    }
    skipMisc();
    // Only white space, comments and the like may follow, so a second root element is an error.
    if (pos_ != s_.size()) return fail("text after the root element");
    return v;
  }

 private:
  // The first reason wins, so callers further up cannot overwrite the most specific one. The
  // nullopt result converts to whichever optional the caller returns; callers returning bool
  // ignore it.
  std::nullopt_t fail(const std::string& why) {
    if (error_.empty()) error_ = "plist: " + why + " at byte " + std::to_string(pos_);
    return std::nullopt;
  }

  // At the end of the text substr yields an empty view, so no prefix matches. pos_ must not exceed
  // the size, or substr throws.
  bool startsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Leaves the cursor where it was when the end mark is missing.
  bool skipPast(std::string_view end) {
    auto at = s_.find(end, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + end.size();
    return true;
  }

  // White space, the declaration, comments and the DOCTYPE between elements.
  void skipMisc() {
    for (;;) {
      skipSpace();
      if (startsWith("<?")) {
        // An unterminated section swallows the rest of the text, so an openTag that follows finds
        // nothing and reports the failure.
        if (!skipPast("?>")) pos_ = s_.size();
      } else if (startsWith("<!--")) {
        if (!skipPast("-->")) pos_ = s_.size();
      } else if (startsWith("<!DOCTYPE")) {
        if (!skipPast(">")) pos_ = s_.size();
      } else {
        return;
      }
    }
  }

  // "<name attr=...>" or "<name/>"; attributes are skipped.
  bool openTag(std::string& name, bool& selfClosing) {
    // Refusing a closing tag here leaves the cursor in place.
    if (!startsWith("<") || startsWith("</")) return false;
    ++pos_;
    std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '/' && s_[pos_] != ' ' && s_[pos_] != '\t' &&
           s_[pos_] != '\n' && s_[pos_] != '\r')
      ++pos_;
    name = std::string(s_.substr(start, pos_ - start));
    char quote = 0;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      // Inside quotes a > is plain text: in <a b="x>y"> the tag ends at the second >.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        // Only a slash directly before the > counts, so <a b="c/"> is not self-closing.
        selfClosing = pos_ > start && s_[pos_ - 1] == '/';
        ++pos_;
        return !name.empty();
      }
      ++pos_;
    }
    return false;
  }

  bool closeTag(std::string_view name) {
    skipSpace();
    std::string want = "</" + std::string(name);
    // This is a prefix match; the check for > below is what rejects </dicts> when </dict> is
    // wanted. White space before the > is allowed.
    if (!startsWith(want)) {
      fail("expected </" + std::string(name) + ">");
      return false;
    }
    pos_ += want.size();
    skipSpace();
    if (!startsWith(">")) {
      fail("bad closing tag");
      return false;
    }
    ++pos_;
    return true;
  }

  // Character data up to the closing tag, entities decoded.
  std::optional<std::string> text(std::string_view name) {
    std::string out;
    // Also stops at the end of the text, where closeTag then reports the missing tag.
    while (pos_ < s_.size() && !startsWith("</")) {
      // CDATA and comments are tested before the plain < check, which would otherwise refuse them
      // as nested elements. Text a&lt;<![CDATA[<b>]]> comes out as a<<b>.
      if (startsWith("<![CDATA[")) {
        pos_ += 9;
        auto end = s_.find("]]>", pos_);
        if (end == std::string_view::npos) return fail("unterminated CDATA");
        out.append(s_.substr(pos_, end - pos_));
        pos_ = end + 3;
      } else if (startsWith("<!--")) {
        if (!skipPast("-->")) return fail("unterminated comment");
      } else if (s_[pos_] == '<') {
        return fail("element inside <" + std::string(name) + ">");
      } else if (s_[pos_] == '&') {
        if (!entity(out)) return std::nullopt;
      } else {
        out += s_[pos_++];
      }
    }
    if (!closeTag(name)) return std::nullopt;
    return out;
  }

  bool entity(std::string& out) {
    auto end = s_.find(';', pos_);
    // The distance includes the ampersand, so a name may have 11 characters. Without the limit a
    // stray & could pair with a semicolon far away.
    if (end == std::string_view::npos || end - pos_ > 12) {
      fail("bad entity");
      return false;
    }
    std::string_view e = s_.substr(pos_ + 1, end - pos_ - 1);
    // Moved on before decoding, so later errors give the byte after the semicolon.
    pos_ = end + 1;
    if (e == "amp")
      out += '&';
    else if (e == "lt")
      out += '<';
    else if (e == "gt")
      out += '>';
    else if (e == "quot")
      out += '"';
    else if (e == "apos")
      out += '\'';
    else if (e.size() > 1 && e[0] == '#') {
      unsigned cp = 0;
      bool hex = e[1] == 'x' || e[1] == 'X';
      auto digits = e.substr(hex ? 2 : 1);
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // Requiring every digit to be used rejects &#12x;, and an empty &#x; fails in from_chars.
      // The upper bound keeps the value within four UTF-8 bytes.
      if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF) {
        fail("bad character reference");
        return false;
      }
      appendUtf8(out, cp);
    } else {
      fail("unknown entity");
      return false;
    }
    return true;
  }

  // Expects cp from 1 to 0x10FFFF, as entity ensures. The lead byte takes the top bits and each
  // following byte six more: 0x20AC becomes E2 82 AC.
  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Call it just after openTag, with the cursor behind the opening tag; on success the closing tag
  // is consumed too.
  std::optional<PlistValue> value(const std::string& name, bool selfClosing, int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    PlistValue v;
    if (name == "true" || name == "false") {
      v.kind = PlistValue::Kind::Boolean;
      v.boolean = name == "true";
      if (!selfClosing && !closeTag(name)) return std::nullopt;
      return v;
    }
    if (name == "dict" || name == "array") return container(name, selfClosing, depth);
    std::string body;
    // A self-closing element has an empty body: fine for a string, but an integer or real then
    // fails as a bad number.
    if (!selfClosing) {
      auto t = text(name);
      if (!t) return std::nullopt;
      body = std::move(*t);
    }
    if (name == "string") {
      v.kind = PlistValue::Kind::String;
    } else if (name == "date" || name == "data") {
      v.kind = name == "date" ? PlistValue::Kind::Date : PlistValue::Kind::Data;
    } else if (name == "integer" || name == "real") {
      v.kind = name == "integer" ? PlistValue::Kind::Integer : PlistValue::Kind::Real;
      // A view into body, so body may be moved into the result only after the number is parsed.
      // The stored text keeps its surrounding white space.
      std::string_view digits = body;
      while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\n')) digits.remove_prefix(1);
      while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\n')) digits.remove_suffix(1);
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v.number);
      // The whole trimmed text must be a number: 12 passes, 12px does not.
      if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return fail("bad number \"" + body + "\"");
    } else {
      return fail("unknown element <" + name + ">");
    }
    v.text = std::move(body);
    return v;
  }

  std::optional<PlistValue> container(const std::string& name, bool selfClosing, int depth) {
    PlistValue v;
    bool dict = name == "dict";
    v.kind = dict ? PlistValue::Kind::Dict : PlistValue::Kind::Array;
    if (selfClosing) return v;
    for (;;) {
      skipMisc();
      // Any closing tag ends the loop; closeTag below checks that it is the right one. At the end
      // of the text openTag fails instead, so the loop cannot run on.
      if (startsWith("</")) break;
      std::string tag;
      bool self = false;
      if (!openTag(tag, self)) return fail("expected an element in <" + name + ">");
      if (dict) {
        if (tag != "key") return fail("expected <key> in <dict>");
        std::string key;
        if (!self) {
          auto k = text("key");
          if (!k) return std::nullopt;
          key = std::move(*k);
        }
        skipMisc();
        if (!openTag(tag, self)) return fail("key \"" + key + "\" has no value");
        auto item = value(tag, self, depth + 1);
        if (!item) return std::nullopt;
        // Key and value are added together, once the value has parsed, which keeps both lists the
        // same length. Duplicate keys are all kept.
        v.keys.push_back(std::move(key));
        v.items.push_back(std::move(*item));
      } else {
        auto item = value(tag, self, depth + 1);
        if (!item) return std::nullopt;
        v.items.push_back(std::move(*item));
      }
    }
    if (!closeTag(name)) return std::nullopt;
    return v;
  }

  std::string_view s_;
  std::string& error_;
  std::size_t pos_ = 0;
};

}  // namespace

const PlistValue* PlistValue::find(std::string_view key) const {
  if (kind != Kind::Dict) return nullptr;
  // The first of duplicate keys wins. The pointer leads into items and is valid only while that
  // vector is unchanged.
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &items[i];
  return nullptr;
}

std::optional<std::string> PlistValue::asString() const {
  if (kind != Kind::String) return std::nullopt;
  return text;
}

// Text is not interpreted: a String holding "true" gives false, as do containers.
bool PlistValue::truthy() const {
  if (kind == Kind::Boolean) return boolean;
  if (kind == Kind::Integer || kind == Kind::Real) return number != 0;
  return false;
}

std::optional<PlistValue> parsePropertyList(std::string_view xml, std::string& error) {
  // fail writes only into an empty string, so an old message would hide the new reason.
  error.clear();
  return Parser(xml, error).root();
}

// Braces, commas and white space are all mere separators, so nesting isn't checked:
// "{{2,4},{30,40}}" and "2 4 30 40" both give four numbers.
std::optional<std::vector<double>> parseNumberTuple(std::string_view text, std::size_t count) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    double d = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), d);
    // Other characters and numbers out of double's range end here. On success at least one
    // character was used, so the loop advances.
    if (r.ec != std::errc()) return std::nullopt;
    out.push_back(d);
    i = static_cast<std::size_t>(r.ptr - text.data());
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

}  // namespace preflight
