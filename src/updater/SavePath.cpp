/*
 * Works on manifest paths byte by byte: refuses those that could leave the root, measures them
 * against the name limits, collapses locale pieces, picks the body form from the extension and
 * escapes the path for a request. Apart from bodyFormOf(), which asks isCompressedKind(), the
 * public functions do not call one another, so savePathFor() and requestPathFor() accept a path
 * that isSafeManifestPath() would refuse.
 */
#include "updater/SavePath.h"

#include <algorithm>
#include <array>

namespace preflight {
namespace {

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(char c) { return isLower(c) || isUpper(c); }

// "/xx-YY/" starting at i.
bool localePieceAt(std::string_view s, std::size_t i) {
  // The length test comes first and keeps every index up to i + 6 inside the text.
  return i + 7 <= s.size() && s[i] == '/' && isLower(s[i + 1]) && isLower(s[i + 2]) && s[i + 3] == '-' &&
         isUpper(s[i + 4]) && isUpper(s[i + 5]) && s[i + 6] == '/';
}

}  // namespace

bool isSafeManifestPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Pieces are compared whole, so "a/..b" passes while "a/../b" does not. Only the last piece, the
  // one with no slash after it, is also tested for being empty or ".".
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view piece = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (piece == "..") return false;
    if (end == std::string_view::npos) return !piece.empty() && piece != ".";
    start = end + 1;
  }
}

std::string whyUnstorable(std::string_view savePath, std::size_t rootBytes) {
  // The two lengths are added with no separator between them, so rootBytes has to include the
  // root's trailing slash.
  if (rootBytes + savePath.size() > kMaxStoredPathBytes) {
    return "its path is " + std::to_string(rootBytes + savePath.size()) + " bytes long, past the " +
           std::to_string(kMaxStoredPathBytes) + " the file system allows";
  }
  // std::min turns "no further slash" into the end of the text, and end + 1 then steps past it and
  // stops the loop.
  for (std::size_t start = 0; start <= savePath.size();) {
    std::size_t end = std::min(savePath.find('/', start), savePath.size());
    if (end - start > kMaxStoredNameBytes) {
      return "a name in its path is " + std::to_string(end - start) + " bytes long, past the " +
             std::to_string(kMaxStoredNameBytes) + " the file system allows";
    }
    start = end + 1;
  }
  return "";
}

std::string savePathFor(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    if (localePieceAt(path, i)) {
      out += '/';
      // The closing slash is consumed as well, so a locale piece right after this one has lost its
      // leading slash and is copied as it stands.
      i += 7;
    } else {
      out += path[i++];
    }
  }
  return out;
}

BodyForm bodyFormOf(std::string_view savePath) {
  return isCompressedKind(savePath) ? BodyForm::Deflated : BodyForm::AsStored;
}

bool isCompressedKind(std::string_view savePath) {
  // The last dot of the whole path counts, even one in a directory name: "a.txt/b" gives "txt/b",
  // which matches no kind.
  std::size_t dot = savePath.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = savePath.substr(dot + 1);
  static constexpr std::array<std::string_view, 3> kinds{"lua", "txt", "plist"};
  for (std::string_view k : kinds) {
    if (ext == k) return true;
  }
  return false;
}

std::string requestPathFor(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // Unsigned, because a byte such as 0xC3 could be negative as a plain char and would index
    // before kHex; here it becomes "%C3".
    auto b = static_cast<unsigned char>(c);
    bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                b == '.' || b == '_' || b == '~' || b == '/';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

}  // namespace preflight
