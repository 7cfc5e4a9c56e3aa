#pragma once
// The identifiers a device reports, made up once per writable directory: a
// random advertising identifier and OpenUDID, kept in the file "device-ids"
// there so every later run reports the same. A missing or damaged file is made
// anew. When it cannot be written the identifiers hold for this process only.
#include <string>

namespace preflight {

class DeviceIds {
 public:
  explicit DeviceIds(std::string writableDir);

  const std::string& advertisingId();
  const std::string& openUdid();
  std::string filePath() const;

  // 36 characters: 8-4-4-4-12 upper-case hexadecimal digits, version 4 layout.
  static std::string randomId();
  // "<system name> <release>" from uname, e.g. "Linux 6.1.0".
  static std::string systemVersion();
  // The hardware name from uname, e.g. "x86_64".
  static std::string deviceModel();

 private:
  void load();

  std::string dir_;
  bool loaded_ = false;
  std::string advertisingId_;
  std::string openUdid_;
};

}  // namespace preflight
