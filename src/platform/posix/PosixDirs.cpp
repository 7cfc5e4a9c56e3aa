#include "platform/posix/PosixDirs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace preflight {

std::string PosixDirs::cwd() {
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool PosixDirs::chdir(const std::string& path) { return ::chdir(path.c_str()) == 0; }

MkdirResult PosixDirs::mkdir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return {true, ""};
  return {false, std::strerror(errno)};
}

std::vector<DirEntry> PosixDirs::list(const std::string& path) {
  std::vector<DirEntry> entries;
  DIR* d = ::opendir(path.c_str());
  if (!d) return entries;
  std::string base = path.empty() || path.back() == '/' ? path : path + "/";
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    entries.push_back({name, kind(base + name)});
  }
  ::closedir(d);
  return entries;
}

EntryKind PosixDirs::kind(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::None;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

bool PosixDirs::remove(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool PosixDirs::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

WriteOutcome PosixDirs::write(const std::string& path, const std::string& content, const std::string& mode) {
  FILE* f = std::fopen(path.c_str(), mode.c_str());
  if (!f) return WriteOutcome::CannotOpen;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok ? WriteOutcome::Written : WriteOutcome::WriteFailed;
}

}  // namespace preflight
