#pragma once
// The file-system facade: the writable directory, the search order for relative
// names, and whole-file reads. Engine thread only.
#include <optional>
#include <string>
#include <vector>

namespace preflight {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Absolute path of the writable directory, ending with "/".
  virtual std::string writablePath() = 0;
  // Appends an entry to the search order. Relative entries resolve against the
  // app package's resource root; absolute ones are taken as they are.
  virtual void addSearchPath(const std::string& entry) = 0;
  virtual std::vector<std::string> searchPaths() = 0;
  // Full path of a name: an absolute path is returned unchanged when it exists;
  // a relative one is looked up along the search order. "" when not found.
  virtual std::string fullPathFor(const std::string& name) = 0;
  // True when a file or directory of that name exists (same lookup).
  virtual bool exists(const std::string& name) = 0;
  // Whole content of a file (same lookup); nullopt when it cannot be read.
  virtual std::optional<std::string> readFile(const std::string& name) = 0;
  // Whether a missing file may raise a pop-up notice. Off for the launcher.
  virtual void setPopupNotify(bool on) = 0;
};

}  // namespace preflight
