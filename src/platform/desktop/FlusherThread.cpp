#include "platform/desktop/FlusherThread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace preflight {
namespace {

// True when the file's content is durable, or the file is gone.
bool syncFile(const std::string& path) {
  // O_NONBLOCK: something that is no regular file (a pipe) must not hang the
  // thread; its sync then fails.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT;
  bool ok = ::fdatasync(fd) == 0;
  ::close(fd);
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
    std::string path = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    bool ok = syncFile(path);
    lock.lock();
    if (!ok) failed_.push_back(path);
    ++synced_;
    if (synced_ == handedIn_) done_.notify_all();
  }
}

}  // namespace preflight
