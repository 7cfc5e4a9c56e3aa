// libFuzzer target for the area-list reader: any input either parses into a
// well-formed tree or fails with one of the reader's three messages. Anything
// else (another exception, a crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "settings/XmlUtil.h"

namespace {

using preflight::fuzz::check;

void checkTree(const preflight::XmlNode& node) {
  for (const preflight::XmlNode& item : node.items()) {
    if (item.isText()) {
      check(item.text().find_first_not_of(" \t\n\r\v\f") != std::string_view::npos);
    } else {
      check(item && !item.label().empty());
      check(!item.empty() || item.items().empty());
      checkTree(item);
    }
  }
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    preflight::XmlNode doc = preflight::XmlUtil::collect(text);
    check(doc && doc.label().empty() && doc.attrs().empty());
    // The reader holds at most 16 times its input.
    check(doc.document()->peakBytes <= 16 * text.size() + 256);
    checkTree(doc);
  } catch (const preflight::XmlError& e) {
    std::string_view m = e.what();
    check(startsWith(m, "nothing to close with ") || startsWith(m, "trying to close ") ||
          startsWith(m, "unclosed "));
  }
  preflight::XmlUtil::parseargs(text);
  return 0;
}
