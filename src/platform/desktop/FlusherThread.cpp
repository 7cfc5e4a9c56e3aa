#include "platform/desktop/FlusherThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <utility>

namespace preflight {
namespace {

// From this many files on, a batch is synced by syncing its file system.
constexpr std::size_t kWholeSyncBatch = 8;

// Syncs a batch of files, each reported true when its content is durable or
// the file is gone. One fdatasync per file costs a disk flush each and, on a
// file system without a journal, a synchronous write of the file's inode, and
// makes the files created meanwhile dearer: with a busy disk a backlog of
// small files then syncs at a few milliseconds a file. So a batch of many
// (the thread has fallen behind) syncs its file system whole instead, data
// and metadata in one pass, and one fdatasync after it flushes the disk's
// cache once more, as syncfs may flush before its last metadata writes. A
// small batch, or one whose file system sync fails, syncs each file alone, so
// that only the files the system refuses are named.
std::vector<bool> syncFiles(const std::vector<std::string>& paths) {
  std::vector<int> fds(paths.size(), -1);
  std::vector<dev_t> devices(paths.size(), 0);
  std::vector<bool> ok(paths.size(), true);
  std::map<dev_t, int> fileSystems;  // one descriptor on each
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // O_NONBLOCK: something that is no regular file (a pipe) must not hang the
    // thread; it cannot be synced.
    int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      ok[i] = errno == ENOENT;
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ok[i] = false;
      ::close(fd);
      continue;
    }
    fds[i] = fd;
    devices[i] = st.st_dev;
    fileSystems.emplace(st.st_dev, fd);
  }
  // The file systems whose files are synced one by one.
  std::set<dev_t> fileByFile;
  for (auto [device, fd] : fileSystems) {
    // Too few files are not worth syncing everything else on it too.
    bool whole = paths.size() >= kWholeSyncBatch && ::syncfs(fd) == 0 && ::fdatasync(fd) == 0;
    if (!whole) fileByFile.insert(device);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (fds[i] < 0) continue;
    if (fileByFile.count(devices[i])) ok[i] = ::fdatasync(fds[i]) == 0;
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
