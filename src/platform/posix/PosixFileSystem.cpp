/*
 * Finds files by name along an ordered list of directories and reads them whole. The constructor
 * and addSearchPath store directories with a trailing slash, so fullPathFor can simply join
 * directory and name; readFile resolves its name through fullPathFor.
 */
#include "platform/posix/PosixFileSystem.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace preflight {
namespace {

// An empty string becomes "/", the file system's root.
std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// stat follows links, so a dangling link is absent, while a directory counts as present.
bool present(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::string writableDir, std::string resourceRoot)
    : writable_(withSlash(std::move(writableDir))), resourceRoot_(withSlash(std::move(resourceRoot))) {}

void PosixFileSystem::addSearchPath(const std::string& entry) {
  // With resource root "/app/", "res" is stored as "/app/res/" and "" as "/app/" itself.
  bool absolute = !entry.empty() && entry.front() == '/';
  order_.push_back(withSlash(absolute ? entry : resourceRoot_ + entry));
}

std::string PosixFileSystem::fullPathFor(const std::string& name) {
  if (name.empty()) return "";
  if (name.front() == '/') return present(name) ? name : "";
  for (const std::string& dir : order_) {
    std::string candidate = dir + name;
    if (present(candidate)) return candidate;
  }
  return "";
}

std::optional<std::string> PosixFileSystem::readFile(const std::string& name) {
  std::string path = fullPathFor(name);
  if (path.empty()) return std::nullopt;
  // The pointer closes the file on each return below.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return std::nullopt;
  std::string content;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) content.append(buf, n);
  // A directory opens on Linux but fails on the first read.
  if (std::ferror(f.get())) return std::nullopt;
  return content;
}

}  // namespace preflight
