/*
 * Checks the values of a release and writes its area-list document as plain text. The problem
 * functions return a reason as a sentence tail ("is empty"), so a caller can put the value's name
 * before it, or nullopt when the value may be used. areaListDocument joins the mirrors, picks the
 * announced version and takes its config entries from configEntries. Nothing is escaped on the way
 * out, so the checks must have passed before the document is built.
 */
#include "AreaListDocument.h"

#include <cctype>

namespace preflight {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool startsWithNoCase(const std::string& s, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

void appendElements(std::string& doc, const char* label, const ElementTexts& entries) {
  if (entries.empty()) return;
  doc += "<" + std::string(label) + ">\n";
  for (const auto& [name, text] : entries) doc += "  <" + name + ">" + text + "</" + name + ">\n";
  doc += "</" + std::string(label) + ">\n";
}

}  // namespace

std::optional<std::string> mirrorProblem(const std::string& m) {
  if (m.empty()) return "is empty";
  std::size_t hostStart = 0;
  if (startsWithNoCase(m, "http://")) {
    hostStart = 7;
  } else if (startsWithNoCase(m, "https://")) {
    hostStart = 8;
  } else {
    return "is not an absolute http:// or https:// address (the launcher fetches only those)";
  }
  if (hostStart >= m.size() || m[hostStart] == '/' || m[hostStart] == ':') return "names no host";
  for (unsigned char c : m) {
    if (c == ' ' || isControl(c) || c == ',' || c == '<' || c == '>')
      return "holds a blank, a control character, \",\", \"<\" or \">\" (the mirror list is one text, split "
             "at \",\")";
    if (c == '?' || c == '#') return "holds \"?\" or \"#\": file paths are appended to it";
  }
  if (m.back() == '/') return "ends with \"/\": the launcher adds one before the version folder";
  return std::nullopt;
}

std::optional<std::string> plainNameProblem(const std::string& v) {
  if (v.empty()) return "is empty";
  // Both consist of permitted characters, so the loop below would let them through, yet as path
  // segments they mean a folder itself or its parent.
  if (v == "." || v == "..") return "must not be \"" + v + "\"";
  for (unsigned char c : v) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && c != '+')
      return "holds \"" + std::string(1, static_cast<char>(c)) + "\": use letters, digits and . _ - + only";
  }
  return std::nullopt;
}

std::optional<std::string> elementNameProblem(const std::string& name) {
  if (name.empty()) return "is empty";
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_' && c != ':')
      return "is no element name the launcher reads: use letters, digits, \"_\" and \":\" only";
  }
  return std::nullopt;
}

std::optional<std::string> elementTextProblem(const std::string& text) {
  if (text.find('<') != std::string::npos) return "holds \"<\", which the launcher's reader takes for a tag";
  return std::nullopt;
}

std::optional<std::string> attributeNameProblem(const std::string& name) {
  if (name.empty()) return "is empty";
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '-')
      return "is no attribute name the launcher reads: use letters, digits and \"-\"";
  }
  return std::nullopt;
}

std::optional<std::string> attributeValueProblem(const std::string& value) {
  for (char c : value) {
    if (c == '"' || c == '<' || c == '>') return "holds a quote, \"<\" or \">\", which would end the tag";
  }
  return std::nullopt;
}

ElementTexts configEntries(const PublishOptions& o) {
  ElementTexts entries = o.config;
  // Announcing the release's own version adds nothing. With appVersion "1.0", announce "1.1" and
  // no forced upgrade, FORCEUPGRADE is "0".
  if (!o.announce.empty() && o.announce != o.appVersion) {
    entries.emplace_back("FORCEUPGRADE", o.forceUpgrade ? "1" : "0");
    if (!o.upgradeUrl.empty()) entries.emplace_back("UPGRADEURL", o.upgradeUrl);
  }
  // Erasing before adding leaves one VERIFYFILES entry, the last in the list. Without verifyFiles,
  // an entry from the config stays as given.
  if (o.verifyFiles) {
    // Devices read element names in any case.
    std::erase_if(entries, [](const auto& entry) {
      std::string name = entry.first;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return name == "VERIFYFILES";
    });
    entries.emplace_back("VERIFYFILES", "1");
  }
  return entries;
}

std::string areaListDocument(const PublishOptions& o) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // An area list that is present but empty still writes an empty areas element; an absent one
  // writes none.
  if (o.areas) {
    doc += "<areas>\n";
    for (const auto& area : *o.areas) {
      doc += "  <area";
      for (const auto& [name, value] : area) doc += " " + name + "=\"" + value + "\"";
      doc += "/>\n";
    }
    doc += "</areas>\n";
  }
  std::string joined;
  for (const auto& m : o.mirrors) joined += (joined.empty() ? "" : ",") + m;
  const std::string& announced = o.announce.empty() ? o.appVersion : o.announce;
  doc += "<resources resversion=\"" + o.resVersion + "\" appversion=\"" + announced + "\">" + joined +
         "</resources>\n";
  appendElements(doc, "config", configEntries(o));
  appendElements(doc, "sdkconfig", o.sdkconfig);
  return doc;
}

}  // namespace preflight
