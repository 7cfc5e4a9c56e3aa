/*
 * Reads, replaces, removes and checks files, and makes sure that a directory exists. Reading uses
 * C stdio, while changes and directory work go through dirs_. checkFile joins readFile and hexText
 * to compare a local file with a remote code.
 */
#include "util/FileUtil.h"

#include <cstdio>

#include "codec/Md5.h"
#include "platform/Log.h"

namespace preflight {

std::optional<std::string> FileUtil::readFile(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string content;
  char buf[16384];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  // A directory opens but cannot be read: it is no file.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return content;
}

void FileUtil::writeFile(const std::string& path, const std::string& content) {
  dirs_.replaceContent(path, content);
}

void FileUtil::removeFile(const std::string& path) {
  // Emptied first, so that where the file is not removed, as on "windows", no old content stays.
  writeFile(path, "");
  if (platform_ != "windows") dirs_.remove(path);
}

bool FileUtil::checkFile(const std::string& path, const std::optional<std::string>& remoteCode) const {
  log::printf("fileName=%s", path.c_str());
  log::printf("remote file cryptoCode=%s", remoteCode ? remoteCode->c_str() : "nil");
  auto content = readFile(path);
  if (!content) return false;
  // Without a code to compare, any readable file passes, even an empty one.
  if (!remoteCode) return true;
  // The digest covers the uppercase hex text of the content, not its raw bytes, so a plain MD5 of
  // the file would not match.
  std::string local = md5Hex(hexText(*content));
  log::printf("local  file cryptoCode=%s", local.c_str());
  if (local != *remoteCode) return false;
  log::print("md5 code is same, do not download...");
  return true;
}

bool FileUtil::checkDirOK(const std::string& path) {
  std::string here = dirs_.cwd();
  if (here.empty()) {
    // Without a way back, changing into the path would strand the process there.
    if (dirs_.kind(path) == EntryKind::Directory) return true;
  } else if (dirs_.chdir(path)) {
    // The working directory is shared by the whole process, so relative paths used elsewhere
    // depend on this step back.
    dirs_.chdir(here);
    return true;
  }
  if (!dirs_.mkdir(path).ok) return false;
  log::print("path create OK------> " + path);
  return true;
}

std::string FileUtil::hexText(std::string_view content) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(content.size() * 2);
  // Unsigned, so that bytes from 0x80 up still give an index of 0 to 15; 0xAF becomes "AF".
  for (unsigned char c : content) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace preflight
