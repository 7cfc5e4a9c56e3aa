/*
 * Decides from the text of a path alone whether a file is published. publishes() asks the include
 * patterns first, then the leading-dot rule and the exclude patterns. Each pattern goes through
 * matches(), which tries it on single pieces or, when it holds a slash, piece by piece from the
 * top.
 */
#include "PathFilter.h"

#include <algorithm>

namespace preflight {

namespace {

std::vector<std::string_view> pieces(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The <= lets a last empty piece through: "a/" gives "a" and "", and an empty path gives one
  // empty piece.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// "*" and "?" within one piece; iterative, with one point to come back to.
bool matchPiece(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing; starP and starT remember where to come back to.
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character. "*.psd" on "a.b.psd" fails after the
      // first dot, comes back, and matches once the star has taken "a.b".
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Pattern pieces against a leading run of path pieces: true when the pattern
// matches path[0..k) for some k (a folder and all below it).
bool matchPrefix(const std::vector<std::string_view>& pat, std::size_t i,
                 const std::vector<std::string_view>& path, std::size_t j) {
  if (i == pat.size()) return true;
  if (pat[i] == "**") {
    for (std::size_t k = j; k <= path.size(); ++k) {
      if (matchPrefix(pat, i + 1, path, k)) return true;
    }
    return false;
  }
  return j < path.size() && matchPiece(pat[i], path[j]) && matchPrefix(pat, i + 1, path, j + 1);
}

bool anyMatches(const std::vector<std::string>& patterns, std::string_view path) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return PathFilter::matches(p, path); });
}

}  // namespace

PathFilter::PathFilter(std::vector<std::string> exclude, std::vector<std::string> include)
    : exclude_(std::move(exclude)), include_(std::move(include)) {}

bool PathFilter::matches(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return false;
  auto pathPieces = pieces(path);
  if (pattern.find('/') == std::string_view::npos) {
    return std::any_of(pathPieces.begin(), pathPieces.end(),
                       [&](std::string_view piece) { return matchPiece(pattern, piece); });
  }
  // The slash test has already run, so "/raw/" is still matched from the top although it becomes
  // "raw" here.
  if (pattern.front() == '/') pattern.remove_prefix(1);
  while (!pattern.empty() && pattern.back() == '/') pattern.remove_suffix(1);
  return matchPrefix(pieces(pattern), 0, pathPieces, 0);
}

bool PathFilter::publishes(std::string_view path) const {
  if (anyMatches(include_, path)) return true;
  auto all = pieces(path);
  bool hidden = std::any_of(all.begin(), all.end(),
                            [](std::string_view piece) { return !piece.empty() && piece.front() == '.'; });
  return !hidden && !anyMatches(exclude_, path);
}

}  // namespace preflight
