#pragma once
// The desktop's FileFlusher: one thread that syncs the files handed in, in
// batches of what has queued up meanwhile: a batch of a few file by file, a
// larger one (a backlog) by one sync of its file system. It starts with the
// first file and ends with the object. The thread touches only its own queue.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileFlusher.h"

namespace preflight {

class FlusherThread : public FileFlusher {
 public:
  FlusherThread() = default;
  ~FlusherThread() override;
  FlusherThread(const FlusherThread&) = delete;
  FlusherThread& operator=(const FlusherThread&) = delete;

  void flush(const std::string& path) override;
  std::vector<std::string> settle() override;

 private:
  static constexpr std::size_t kBatch = 128;

  void run();

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::string> queue_;
  std::vector<std::string> failed_;
  std::uint64_t handedIn_ = 0;
  std::uint64_t synced_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace preflight
