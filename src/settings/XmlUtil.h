#pragma once
// The small XML reader of the area-list document. It knows tags, attributes
// and text and nothing else: text is kept byte for byte, entities are not
// decoded, and declarations, comments and character sections are plain text.
// Only nesting is checked. Pure functions; any thread.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ScriptHost.h"
#include "settings/XmlNode.h"

namespace preflight {

// A badly nested document. The message is one of "nothing to close with NAME",
// "trying to close OPEN with NAME" and "unclosed NAME", or, for a text of 4 GiB
// or more, "the document is larger than 4 GiB".
// A ScriptError, so a script caller sees it as the reader's raised error.
struct XmlError : ScriptError {
  using ScriptError::ScriptError;
};

struct XmlUtil {
  // The document node (no label) holding the top-level elements and texts.
  // Throws XmlError on bad nesting; no other input fails. The document holds
  // at most about 13 times the text's size, whatever its shape (XmlDocument.h;
  // its peakBytes says what the reading took).
  static XmlNode collect(std::string_view text);
  // Attributes name="value" or name='value' (names of letters, digits and "-";
  // values taken as written, line breaks included); the last of a name wins and
  // anything else is passed over. Never fails.
  static std::map<std::string, std::string> parseargs(std::string_view text);
};

}  // namespace preflight
