#pragma once
// Makes saved files' content durable away from the engine thread. The engine
// thread hands in each file once it stands under the name it will be renamed
// from, and goes on; before it renames any of them into place it settles the
// flusher, which waits for what is still being synced. Engine thread only:
// whatever does the syncing touches nothing but the files handed in.
#include <cstdint>
#include <string>
#include <vector>

namespace preflight {

class FileFlusher {
 public:
  virtual ~FileFlusher() = default;
  // The file's content (bytes long) is to be made durable; returns at once.
  // The flusher may wait for more files before it starts.
  virtual void flush(const std::string& path, std::uint64_t bytes) = 0;
  // Returns once every file handed in so far is durable, with the paths among
  // them whose content the system refused to sync. A file no longer there
  // when its turn came is not among them: nothing will be moved in from it.
  virtual std::vector<std::string> settle() = 0;
};

}  // namespace preflight
