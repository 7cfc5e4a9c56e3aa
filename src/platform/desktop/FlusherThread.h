#pragma once
// The desktop's FileFlusher: one thread that syncs the files handed in, in
// batches, in the order handed in. Small files wait for company: a batch
// starts once enough files or bytes have queued up, once the oldest has
// waited a while, or at once when someone waits or asks for a file in it. A batch of a few is synced file by
// file, a larger one by one sync of its file system. The thread starts with the first file and ends with the
// object; it touches only its own queue.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FileFlusher.h"

namespace preflight {

class FlusherThread : public FileFlusher {
 public:
  FlusherThread() = default;
  ~FlusherThread() override;
  FlusherThread(const FlusherThread&) = delete;
  FlusherThread& operator=(const FlusherThread&) = delete;

  std::uint64_t flush(const std::string& path, std::uint64_t bytes) override;
  bool synced(std::uint64_t ticket) override;
  std::vector<std::string> settle(std::uint64_t through = kEvery) override;

 private:
  using Clock = std::chrono::steady_clock;
  // At most this many files are synced as one batch, so that the descriptors
  // held at once stay few.
  static constexpr std::size_t kBatch = 128;
  // A batch starts once this many files, or files of this many bytes, wait...
  static constexpr std::size_t kBatchStartFiles = 32;
  static constexpr std::uint64_t kBatchStartBytes = 8u << 20;
  // ...or once the oldest of them has waited this long.
  static constexpr std::chrono::milliseconds kMaxWait{250};

  struct Queued {
    std::string path;
    std::uint64_t bytes = 0;
  };

  bool batchDue() const;
  void run();

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Queued> queue_;
  std::uint64_t queuedBytes_ = 0;
  Clock::time_point oldestQueued_;
  std::vector<std::pair<std::uint64_t, std::string>> failed_;  // ticket, path
  std::uint64_t handedIn_ = 0;                                 // the latest ticket
  std::uint64_t synced_ = 0;                                   // every file up to this ticket is done
  std::uint64_t wanted_ = 0;  // someone waits or asks for the files up to this ticket
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace preflight
