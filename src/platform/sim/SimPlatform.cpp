/*
 * Builds a set of sim services around a fresh temporary directory and removes that directory at
 * the end. The files live in two subdirectories, one writable and one for app files, which
 * addAppFile() fills.
 */
#include "platform/sim/SimPlatform.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace preflight::sim {
namespace {

std::string makeTempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "preflight-sim-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp() writes the final name into the buffer, so it needs a writable, null-terminated copy.
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    throw std::runtime_error("cannot make a temporary directory for the sim platform");
  }
  std::string root(buf.data());
  std::filesystem::create_directory(root + "/writable");
  std::filesystem::create_directory(root + "/app");
  return root + "/";
}

// "" when the working directory is gone (an earlier test removed it).
std::string currentDir() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return ec ? std::string() : cwd;
}

}  // namespace

// Members are built in the order the class declares them, so root_ must be declared before the
// paths made from it, and those before fs.
SimPlatform::SimPlatform()
    : root_(makeTempRoot()),
      writable_(root_ + "writable/"),
      appRoot_(root_ + "app/"),
      startCwd_(currentDir()),
      fs(writable_, appRoot_),
      http(clock) {}

SimPlatform::~SimPlatform() {
  // A test that changed into the temporary tree would be left in a deleted directory.
  std::error_code ec;
  // The added slash lets the root itself match, since root_ ends in one. Leaving the tree has to
  // come before its removal.
  std::string cwd = currentDir() + "/";
  if (!startCwd_.empty() && cwd.compare(0, root_.size(), root_) == 0) {
    std::filesystem::current_path(startCwd_, ec);
  }
  std::filesystem::remove_all(root_, ec);
}

Platform SimPlatform::platform() {
  // Given by position, so the order must match what Platform takes. The pointers lead into this
  // object and must not be used after it is gone.
  return Platform{clock,  system, fs,     dirs,    store,       http,    network,
                  device, bridge, script, nullptr, &signatures, nullptr, &space};
}

void SimPlatform::addAppFile(const std::string& relativePath, const std::string& content) {
  std::filesystem::path p = appRoot_ + relativePath;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + p.string());
}

}  // namespace preflight::sim
