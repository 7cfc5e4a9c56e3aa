#pragma once
// Which files of a release folder are published. Pure; any thread.
//
// A path (relative, "/"-separated) is left out when one of its pieces starts
// with "." (.git/, .DS_Store, an editor's swap file) or when an exclude pattern
// matches it, unless an include pattern matches it: include wins.
//
// Patterns: "*" matches any run of characters within one piece, "?" one
// character, "**" any run of whole pieces (none included). A pattern without
// "/" is tried on every piece ("*.psd", ".DS_Store", "raw"); one with "/" on the
// whole path from the top ("raw/**", "image/*/big.png"). A pattern that matches
// a folder matches everything below it.
#include <string>
#include <string_view>
#include <vector>

namespace preflight {

class PathFilter {
 public:
  PathFilter(std::vector<std::string> exclude, std::vector<std::string> include);

  bool publishes(std::string_view path) const;
  // Whether an include pattern could take in a path below a left-out folder.
  bool hasIncludes() const { return !include_.empty(); }

  // Whether pattern matches path, by the rules above.
  static bool matches(std::string_view pattern, std::string_view path);

 private:
  std::vector<std::string> exclude_, include_;
};

}  // namespace preflight
