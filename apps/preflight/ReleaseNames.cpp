/*
 * Finds release paths that devices could not fetch, store or keep apart, working on the strings
 * alone. unstorableNameReason judges a single path, while the functions that take a list look for
 * paths that get in each other's way. saveConflicts and nameWarnings compare files by savePathFor,
 * the name on the device, so paths that differ in the release can still meet. Findings are
 * returned as text and nothing is thrown for them here.
 */
#include "ReleaseNames.h"

#include <algorithm>
#include <map>
#include <set>

#include "updater/SavePath.h"

namespace preflight {

namespace {

constexpr std::size_t kMaxPieceBytes = 255;

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8Length(const std::string& s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // Lead bytes 0x80 to 0xc1 give 0: they are continuation bytes, or 0xc0 and 0xc1, which could
  // only start overlong forms.
  std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
  if (n == 0 || c > 0xf4 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
  }
  // The second byte decides here: e0 9f bf would spell U+07FF, which fits in two bytes, and ed a0
  // 80 the surrogate U+D800.
  if (n == 3 && ((c == 0xe0 && b(i + 1) < 0xa0) || (c == 0xed && b(i + 1) >= 0xa0))) return 0;
  // In the same way f0 8f would start a value below U+10000, and f4 90 one from U+110000 up.
  if (n == 4 && ((c == 0xf0 && b(i + 1) < 0x90) || (c == 0xf4 && b(i + 1) >= 0x90))) return 0;
  return n;
}

// Folds ASCII letters only, so the bytes of longer UTF-8 sequences pass unchanged.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Keeps empty pieces: "a//b" gives "a", "" and "b", and an empty path gives one empty piece. For
// the last piece end is path.size(), so start moves past it and the loop stops.
std::vector<std::string> pieces(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<std::string> windowsProblem(const std::string& piece) {
  for (char c : piece) {
    if (static_cast<unsigned char>(c) < 0x20) return std::string("a control character");
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return std::string("\"") + c + "\"";
  }
  if (!piece.empty() && (piece.back() == '.' || piece.back() == ' '))
    return std::string("a trailing dot or blank");
  // Windows reserves these names with an extension too, so the stem ends at the first dot:
  // "CON.tar.gz" gives "con" and is reported, "console.txt" is not.
  std::string stem = lower(piece.substr(0, piece.find('.')));
  static const char* reserved[] = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                   "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                   "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  for (const char* r : reserved) {
    if (stem == r) return "the reserved name \"" + stem + "\"";
  }
  return std::nullopt;
}

}  // namespace

std::string quotedName(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : name) {
    // Where char is signed, UTF-8 bytes are negative and would pass for control characters without
    // this cast.
    auto b = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::optional<std::string> unstorableNameReason(const std::string& path) {
  for (std::size_t i = 0; i < path.size();) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\\') return "holds a backslash, a path separator on Windows";
    std::size_t n = utf8Length(path, i);
    if (n == 0) return "is not valid UTF-8, which phone file systems require of names";
    i += n;
  }
  for (const auto& piece : pieces(path)) {
    if (piece.size() > kMaxPieceBytes)
      return "has a piece of " + std::to_string(piece.size()) + " bytes; file systems allow " +
             std::to_string(kMaxPieceBytes);
  }
  // The path is already refused at this point; the drive test only picks the more telling message.
  if (!isSafeManifestPath(path)) {
    if (path.size() >= 2 && path[1] == ':')
      return "starts like a Windows drive (\"" + path.substr(0, 2) +
             "\"), and the launcher saves no path that could leave its download root";
    return "is not a plain relative path, and the launcher saves only those";
  }
  // Tests the saved name, so a path that becomes md5.txt once its locale pieces are dropped is
  // refused as well.
  if (savePathFor(path) == "md5.txt")
    return "would be saved as md5.txt, the device's own record of its downloads";
  return std::nullopt;
}

std::optional<std::string> wideScriptPath(const std::string& path) {
  static const std::string kFrom = "script", kTo = "script64";
  if (path.find(kFrom) == std::string::npos) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  // The search resumes behind the match in path, not in out, so an inserted "script64" is not
  // matched again. A "script64" already in the path is widened too: "script64/a.lua" becomes
  // "script6464/a.lua".
  for (std::size_t at; (at = path.find(kFrom, start)) != std::string::npos; start = at + kFrom.size())
    out.append(path, start, at - start).append(kTo);
  return out.append(path, start);
}

std::vector<std::string> wideScriptClashes(const std::vector<std::string>& paths) {
  std::set<std::string> all(paths.begin(), paths.end());
  std::vector<std::string> out;
  for (const auto& p : paths) {
    auto wide = wideScriptPath(p);
    if (wide && all.count(*wide))
      out.push_back(quotedName(*wide) + " is where 64-bit iPhones and iPads fetch " + quotedName(p) +
                    " from, so it cannot be a file of its own");
  }
  return out;
}

std::vector<std::string> saveConflicts(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> fileBySave;
  // emplace keeps the first of several paths that share a save name; nameWarnings reports such
  // groups.
  for (const auto& p : paths) fileBySave.emplace(savePathFor(p), p);
  std::vector<std::string> out;
  for (const auto& p : paths) {
    std::string save = savePathFor(p);
    // Looks up each parent folder from the top: for "text/notes/a.txt" first "text", then
    // "text/notes". The first hit ends the search, so each path is reported at most once.
    for (std::size_t slash = save.find('/'); slash != std::string::npos; slash = save.find('/', slash + 1)) {
      auto file = fileBySave.find(save.substr(0, slash));
      if (file == fileBySave.end()) continue;
      out.push_back(quotedName(file->second) + " is saved as " + quotedName(file->first) +
                    ", the folder that " + quotedName(p) + " is saved in");
      break;
    }
  }
  return out;
}

std::vector<std::string> nameWarnings(const std::vector<std::string>& paths) {
  std::vector<std::string> warnings;
  std::map<std::string, std::vector<std::string>> byFoldedName;
  for (const auto& p : paths) byFoldedName[lower(savePathFor(p))].push_back(p);
  for (const auto& [folded, group] : byFoldedName) {
    if (group.size() < 2) continue;
    std::string list;
    for (const auto& p : group) list += (list.empty() ? "" : ", ") + quotedName(p);
    // A group can hold both equal save names and ones that differ in case; the overwrite message
    // needs all of them equal.
    bool sameSave = std::all_of(group.begin(), group.end(), [&](const std::string& p) {
      return savePathFor(p) == savePathFor(group[0]);
    });
    warnings.push_back(list + (sameSave ? ": saved under the same name on devices, one overwrites the other"
                                        : ": differ only by letter case, and collide on case-insensitive "
                                          "file systems (Windows, Mac, iPhone)"));
  }
  for (const auto& p : paths) {
    for (const auto& piece : pieces(p)) {
      if (auto why = windowsProblem(piece)) {
        warnings.push_back(quotedName(p) + ": a Windows build cannot store a name with " + *why);
        // One warning per path is enough, so the first bad piece ends the search.
        break;
      }
    }
  }
  return warnings;
}

}  // namespace preflight
