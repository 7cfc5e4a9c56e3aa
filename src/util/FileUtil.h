#pragma once
// The file operations that game scripts know as `FileUtil`. Paths go to the
// file system as they are (relative ones against the current directory).
// Checksum codes are lower-case hexadecimal MD5 digests, the case that the
// release tools write. Engine thread only: checkDirOK changes the current
// directory for the moment of its test.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Dirs.h"

namespace preflight {

class FileUtil {
 public:
  // platformName is the framework's name of the platform ("windows", "mac",
  // "linux", "android", "ios"); only "windows" changes what removeFile does.
  FileUtil(Dirs& dirs, std::string platformName) : dirs_(dirs), platform_(std::move(platformName)) {}

  // The whole content, raw bytes; nullopt when the file cannot be opened or read.
  std::optional<std::string> readFile(const std::string& path) const;
  // The content becomes the file's whole content. It is written to a uniquely
  // named file beside it and renamed into place, so a failed write leaves the
  // old file (or none) rather than a part of the new one; the file keeps its
  // permission bits, and a symbolic link keeps pointing at its target, which
  // gets the content. Outcomes are not reported.
  void writeFile(const std::string& path, const std::string& content);
  // Empties the file (creating it when its directory exists); off Windows it
  // is then deleted. Outcomes are not reported.
  void removeFile(const std::string& path);
  // True when the file can be read and either no remote code is given or the
  // MD5 of its hexadecimal text equals remoteCode exactly.
  bool checkFile(const std::string& path, const std::optional<std::string>& remoteCode) const;
  // True when the directory exists (the process can change into it) or was
  // made now (one level); false is the script's "no result".
  bool checkDirOK(const std::string& path);

  // Every byte as two upper-case hexadecimal digits: "abc" gives "616263".
  static std::string hexText(std::string_view content);

 private:
  Dirs& dirs_;
  std::string platform_;
};

}  // namespace preflight
