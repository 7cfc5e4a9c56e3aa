/*
 * Finds a shared library near the running program and returns the address of a named symbol in it.
 * Two places are tried in order, and the reason each one failed is gathered, so the final error
 * explains them all.
 */
#include "engine/SharedModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace preflight {
namespace {

// Keeps the trailing slash, so /opt/app/bin/tool gives /opt/app/bin/ and a file name can be
// appended directly. Empty means failure.
std::string executableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink adds no terminating zero, so the length must come from n.
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

void* SharedModule::entry(const std::string& file, const char* entry, std::string& error) {
  std::string dir = executableDir();
  if (dir.empty()) {
    error = "cannot find the running program's folder to load " + file;
    return nullptr;
  }
  std::vector<std::string> candidates = {dir + file, dir + "../lib/preflight/" + file};
  std::string reasons;
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) {
      reasons += (reasons.empty() ? "" : "; ") + path + ": no such file";
      continue;
    }
    // RTLD_NOW: a module that does not fit this program is refused here, with
    // the missing name, rather than failing later in the middle of a run.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // dlerror clears its message when read, so it is called once and kept.
      const char* why = ::dlerror();
      reasons += (reasons.empty() ? "" : "; ") + std::string(why ? why : path + ": cannot be loaded");
      continue;
    }
    // The handle stays open, which keeps the returned address valid.
    if (void* fn = ::dlsym(handle, entry)) return fn;
    reasons += (reasons.empty() ? "" : "; ") + path + " has no " + entry;
  }
  error = "cannot load the module " + file + " (" + reasons + ")";
  return nullptr;
}

}  // namespace preflight
