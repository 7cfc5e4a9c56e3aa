/*
 * Hands out two random identifiers that are read, or made and written, on the first request for
 * either one. Both getters go through load(), which does its work once per object, so later calls
 * return the strings already in memory. A value from the file counts only if it passes
 * wellFormed(); whatever is still empty after that comes from randomId().
 */
#include "platform/desktop/DeviceIds.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <random>

#include "platform/Log.h"
#include "platform/desktop/TempFile.h"

namespace preflight {
namespace {

// Checks the layout only, with hexadecimal digits of either case; the version and variant digits
// are not looked at.
bool wellFormed(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

}  // namespace

DeviceIds::DeviceIds(std::string writableDir) : dir_(std::move(writableDir)) {
  if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
}

std::string DeviceIds::filePath() const { return dir_ + "device-ids"; }

const std::string& DeviceIds::advertisingId() {
  load();
  return advertisingId_;
}

const std::string& DeviceIds::openUdid() {
  load();
  return openUdid_;
}

std::string DeviceIds::randomId() {
  unsigned char b[16];
  if (::getentropy(b, sizeof b) != 0) {
    std::random_device rd;
    for (auto& x : b) x = static_cast<unsigned char>(rd());
  }
  // The masks keep the random low bits and fix the high ones: 0xAB becomes 0x4B here, and 0xFF
  // becomes 0xBF in the line below.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 1
  static const char* hex = "0123456789ABCDEF";
  std::string id;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += hex[b[i] >> 4];
    id += hex[b[i] & 0x0F];
  }
  return id;
}

void DeviceIds::load() {
  if (loaded_) return;
  // Set before the work, so a failed write is not tried again by the next getter.
  loaded_ = true;
  std::ifstream in(filePath());
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (!wellFormed(value)) continue;
    if (key == "advertisingId") advertisingId_ = value;
    if (key == "openUdid") openUdid_ = value;
  }
  if (!advertisingId_.empty() && !openUdid_.empty()) return;
  // Only the missing identifier is made; one that was read intact is kept and written back beside
  // it.
  if (advertisingId_.empty()) advertisingId_ = randomId();
  if (openUdid_.empty()) openUdid_ = randomId();
  std::string text = "advertisingId=" + advertisingId_ + "\nopenUdid=" + openUdid_ + "\n";
  TempFile out(filePath());
  if (!out.write(text.data(), text.size()) || !out.commitTo(filePath())) {
    log::printf("device: cannot keep the identifiers: %s", out.error().c_str());
  }
}

std::string DeviceIds::systemVersion() {
  utsname u{};
  if (::uname(&u) != 0) return "";
  return std::string(u.sysname) + " " + u.release;
}

std::string DeviceIds::deviceModel() {
  utsname u{};
  if (::uname(&u) != 0) return "";
  return u.machine;
}

}  // namespace preflight
