/*
 * Finds a dotted module name's source by trying the entries of a search path from left to right.
 * findModuleFile builds one candidate per entry and stops at the first that reads without error.
 * Each miss adds a line to the text for the caller's message.
 */
#include "platform/desktop/LuaModulePath.h"

#include <sys/stat.h>

#include <cstdio>

namespace preflight {
namespace {

std::string candidate(const std::string& entry, const std::string& modulePath) {
  if (entry.find('?') != std::string::npos) {
    std::string out;
    for (char c : entry) {
      if (c == '?') {
        out += modulePath;
      } else {
        out += c;
      }
    }
    return out;
  }
  std::string dir = entry.back() == '/' ? entry : entry + "/";
  return dir + modulePath + ".lua";
}

bool readRegularFile(const std::string& path, std::string& content) {
  struct stat st;
  // On some systems fopen also opens a directory, so only regular files pass.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[16384];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  // fread gives 0 at the end of the file and on an error alike; ferror tells them apart and must
  // be asked before fclose.
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace

ModuleFile findModuleFile(const std::string& name, const std::string& searchPath, const std::string& root) {
  std::string modulePath = name;
  for (char& c : modulePath) {
    if (c == '.') c = '/';
  }
  ModuleFile result;
  std::size_t begin = 0;
  // For "a;b" begin runs 0, 2, then 4, past the size of 3, which ends the loop.
  while (begin <= searchPath.size()) {
    std::size_t end = searchPath.find(';', begin);
    if (end == std::string::npos) end = searchPath.size();
    std::string entry = searchPath.substr(begin, end - begin);
    begin = end + 1;
    if (entry.empty()) continue;
    std::string file = candidate(entry, modulePath);
    if (!root.empty() && file.front() != '/') file = (root.back() == '/' ? root : root + "/") + file;
    std::string content;
    if (readRegularFile(file, content)) {
      result.found = true;
      result.file = file;
      result.content = std::move(content);
      return result;
    }
    if (!result.tried.empty()) result.tried += "\n\t";
    result.tried += "no file '" + file + "'";
  }
  return result;
}

}  // namespace preflight
