#pragma once
// Makes saved files' content durable away from the engine thread. The engine
// thread hands in each file once it stands under the name it will be renamed
// from, and goes on. Before it renames any of them into place it either asks,
// without waiting, whether they are done yet (synced), or settles the
// flusher, which waits for what is still being synced. Engine thread only:
// whatever does the syncing touches nothing but the files handed in.
#include <cstdint>
#include <string>
#include <vector>

namespace preflight {

class FileFlusher {
 public:
  // Every file handed in so far, for synced and settle.
  static constexpr std::uint64_t kEvery = UINT64_MAX;

  virtual ~FileFlusher() = default;
  // The file's content (bytes long) is to be made durable; returns at once
  // with the file's ticket: files are numbered from 1 as they are handed in.
  // The flusher may wait for more files before it starts.
  virtual std::uint64_t flush(const std::string& path, std::uint64_t bytes) = 0;
  // True when every file up to the ticket is done (made durable, or refused:
  // settle names those). Otherwise asks for them to be done soon, and answers
  // false at once.
  virtual bool synced(std::uint64_t ticket) = 0;
  // Returns once every file up to the ticket is done, with the paths among
  // them whose content the system refused to sync. A file no longer there
  // when its turn came is not among them: nothing will be moved in from it.
  virtual std::vector<std::string> settle(std::uint64_t through = kEvery) = 0;
};

}  // namespace preflight
