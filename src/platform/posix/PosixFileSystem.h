#pragma once
// The file-system facade on a POSIX file system. Engine thread only.
//
// The search order starts empty; entries are appended as given and kept as
// full directory paths ending with "/": a relative entry is joined to the app
// package's resource root, an absolute one is kept as it is. Relative names are
// looked up along the order, first hit wins; absolute names are used unchanged.
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace preflight {

class PosixFileSystem : public FileSystem {
 public:
  // Both directories get a trailing "/" when they lack one.
  PosixFileSystem(std::string writableDir, std::string resourceRoot);

  std::string writablePath() override { return writable_; }
  void addSearchPath(const std::string& entry) override;
  std::vector<std::string> searchPaths() override { return order_; }
  std::string fullPathFor(const std::string& name) override;
  bool exists(const std::string& name) override { return !fullPathFor(name).empty(); }
  std::optional<std::string> readFile(const std::string& name) override;
  void setPopupNotify(bool on) override { popupNotify_ = on; }

  bool popupNotify() const { return popupNotify_; }
  const std::string& resourceRoot() const { return resourceRoot_; }

 private:
  std::string writable_;
  std::string resourceRoot_;
  std::vector<std::string> order_;
  bool popupNotify_ = true;
};

}  // namespace preflight
