#pragma once
// Directory and file operations on full paths (POSIX semantics). Engine thread only.
#include <string>
#include <vector>

namespace preflight {

enum class EntryKind { None, File, Directory, Link, Other };

struct DirEntry {
  std::string name;
  EntryKind kind;
};

struct MkdirResult {
  bool ok;
  std::string error;  // the system's message when !ok
};

enum class WriteOutcome { Written, CannotOpen, WriteFailed };

class Dirs {
 public:
  virtual ~Dirs() = default;
  // Makes root a boundary: from now on no creation, write, rename or removal
  // of a path below it follows a symbolic link found below it, so nothing
  // lands outside the root whatever is planted inside ("" lifts it).
  virtual void confineTo(const std::string& root) = 0;
  virtual std::string cwd() = 0;
  virtual bool chdir(const std::string& path) = 0;
  // Makes one directory; its parent must exist.
  virtual MkdirResult mkdir(const std::string& path) = 0;
  // Entries of a directory, "." and ".." included as the system lists them.
  virtual std::vector<DirEntry> list(const std::string& path) = 0;
  virtual EntryKind kind(const std::string& path) = 0;
  // Deletes a file or an empty directory.
  virtual bool remove(const std::string& path) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Makes a file's content, or a directory's entries (the names renamed into
  // it), durable. False when the system refused.
  virtual bool sync(const std::string& path) = 0;
  // Opens the file with a C stdio mode ("wb", "ab", ...), writes all of content
  // and closes it. Durable enough for a following rename.
  virtual WriteOutcome write(const std::string& path, const std::string& content,
                             const std::string& mode) = 0;
  // Makes content the whole content of the file at path, atomically: it is
  // written to a new, uniquely named file beside the file's real location
  // (a symbolic link is followed, so the link stays and its target changes),
  // given the file's permission bits, and renamed over it. Below the root
  // given to confineTo a link is not followed: the file takes its place. A new file gets
  // the bits a plain create would. On failure the old file is as it was and
  // no temporary is left. False on any failure.
  virtual bool replaceContent(const std::string& path, const std::string& content) = 0;
};

}  // namespace preflight
