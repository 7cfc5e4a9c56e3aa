#include "platform/desktop/FlusherThread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace preflight {
namespace {

// Syncs a batch of files, each reported true when its content is durable or
// the file is gone. Writeback of every file starts first, so the first sync's
// journal commit carries the blocks of them all and the later syncs find
// little left: one disk flush for the batch instead of one per file.
std::vector<bool> syncFiles(const std::vector<std::string>& paths) {
  std::vector<int> fds;
  std::vector<bool> ok(paths.size(), true);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // O_NONBLOCK: something that is no regular file (a pipe) must not hang the
    // thread; its sync then fails.
    int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) ok[i] = errno == ENOENT;
    if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(fd);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (fds[i] < 0) continue;
    ok[i] = ::fdatasync(fds[i]) == 0;
    ::close(fds[i]);
  }
  return ok;
}

}  // namespace

FlusherThread::~FlusherThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void FlusherThread::flush(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(path);
    ++handedIn_;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  work_.notify_one();
}

std::vector<std::string> FlusherThread::settle() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return synced_ == handedIn_; });
  return std::exchange(failed_, {});
}

void FlusherThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Files still queued are synced before the thread ends, so that settle()
    // never waits for ever and no handed-in file is skipped.
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    // Everything queued by now is one batch, bounded so that the descriptors
    // held at once stay few.
    std::vector<std::string> batch;
    while (!queue_.empty() && batch.size() < kBatch) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    lock.unlock();
    std::vector<bool> ok = syncFiles(batch);
    lock.lock();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!ok[i]) failed_.push_back(batch[i]);
    }
    synced_ += batch.size();
    if (synced_ == handedIn_) done_.notify_all();
  }
}

}  // namespace preflight
