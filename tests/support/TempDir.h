#pragma once
// A fresh directory under the system's temp dir, removed with all it holds when
// the object goes. Its path ends with "/".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace preflight::testing {

class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}
  // Below another directory than the system's temp dir.
  explicit TempDir(const std::string& parent) {
    std::string pattern = (std::filesystem::path(parent) / "preflight-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern + "/";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + rel; }

  // Writes a file below the directory, making its parents.
  void put(const std::string& rel, const std::string& content) const {
    std::filesystem::path p = path_ + rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // The content of a file below the directory, or "<missing>".
  std::string read(const std::string& rel) const {
    std::ifstream in(path_ + rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace preflight::testing
