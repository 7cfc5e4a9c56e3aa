#include "updater/FileStore.h"

#include "updater/StringHelpers.h"

namespace preflight {
namespace {
// Beside the target so the rename stays on one file system.
constexpr const char* kTempSuffix = ".part~";

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

bool FileStore::writeFile(const std::string& path, const std::string& content, const std::string& mode) {
  if (mode.empty() || mode.front() != 'w') {
    if (dirs_.write(path, content, mode) != WriteOutcome::Written) return false;
  } else {
    std::string temp = path + kTempSuffix;
    WriteOutcome out = dirs_.write(temp, content, mode);
    if (out == WriteOutcome::CannotOpen) return false;
    if (out != WriteOutcome::Written || !dirs_.rename(temp, path)) {
      dirs_.remove(temp);
      return false;
    }
  }
  script_.collectGarbage();
  return true;
}

MkdirResult FileStore::mkdir(const std::string& path) {
  if (exists(path)) return {true, ""};
  return dirs_.mkdir(path);
}

bool FileStore::rmdir(const std::string& dirPath) {
  if (!exists(dirPath)) return true;
  // Entry paths are formed by appending names; without the separator "dl" with
  // an entry "x" would name the sibling "dlx".
  std::string path = dirPath.empty() || dirPath.back() == '/' ? dirPath : dirPath + "/";
  for (const DirEntry& e : dirs_.list(path)) {
    if (e.name == "." || e.name == "..") continue;
    std::string entry = path + e.name;
    EntryKind kind = dirs_.kind(entry);
    if (kind == EntryKind::Directory) {
      rmdir(entry + "/");
    } else if (kind == EntryKind::File) {
      dirs_.remove(entry);
    }
  }
  dirs_.remove(path);  // fails while anything is left inside; the level above ignores it
  return true;
}

bool FileStore::linkBelowRoot(const std::string& path) const {
  const Value& root = settings_.get("DOWNLOAD_PATH");
  if (!root.isText() || root.asText().empty() || path.size() <= root.asText().size() ||
      path.compare(0, root.asText().size(), root.asText()) != 0)
    return false;
  EntryKind kind = dirs_.kind(withoutTrailingSlashes(path));
  return kind == EntryKind::Link || kind == EntryKind::Other;
}

bool FileStore::checkDirOK(const std::string& path) {
  // One look instead of entering the directory and coming back: every file
  // of an update checks its folders twice.
  std::string name = withoutTrailingSlashes(path);
  EntryKind kind = dirs_.kind(name);
  if (kind == EntryKind::Directory) return true;
  // A link below the root is no folder of the root's: mkdir puts one in its
  // place instead of going where it points. The root itself may be a link to
  // a folder.
  if (kind == EntryKind::Link && !linkBelowRoot(path) && dirs_.kind(name + "/") == EntryKind::Directory)
    return true;
  return dirs_.mkdir(path).ok;
}

std::string FileStore::rootFor(const std::string& relativePath) const {
  const Value& root = settings_.get("DOWNLOAD_PATH");
  if (!root.isText() || root.asText().empty()) return "";
  auto pieces = *split(relativePath, "/");
  for (const std::string& piece : pieces) {
    if (piece == "..") return "";
  }
  return root.asText();
}

void FileStore::makeParents(const std::string& root, const std::string& relativePath) {
  auto pieces = *split(relativePath, "/");
  std::string prefix = root;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    prefix += pieces[i] + "/";
    checkDirOK(prefix);
  }
}

bool FileStore::checkPath(const std::string& relativePath) {
  std::string root = rootFor(relativePath);
  if (root.empty()) return false;
  makeParents(root, relativePath);
  return true;
}

bool FileStore::saveFile(const std::string& content, const std::string& relativePath) {
  std::string root = rootFor(relativePath);
  if (root.empty()) return false;
  std::string full = root + relativePath;
  if (!exists(full)) makeParents(root, relativePath);
  return writeFile(full, content);
}

}  // namespace preflight
