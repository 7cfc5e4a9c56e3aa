#include "platform/desktop/FlusherThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <utility>

namespace preflight {
namespace {

// From this many files on, a batch is synced by syncing its file system.
constexpr std::size_t kWholeSyncBatch = 8;

// O_NONBLOCK: something that is no regular file (a pipe) put at the name
// meanwhile must not hang the thread.
int openToSync(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// Syncs a batch of files, each reported true when its content is durable or
// the file is gone. One fdatasync per file costs a disk flush each and, on a
// file system without a journal, a synchronous write of the file's inode, and
// makes the files created meanwhile dearer: with a busy disk a backlog of
// small files then syncs at a few milliseconds a file. So a batch of many
// (the thread has fallen behind) syncs its file system whole instead, data
// and metadata in one pass, and one fdatasync after it flushes the disk's
// cache once more, as syncfs may flush before its last metadata writes. A
// small batch, or one whose file system sync fails, syncs each file alone, so
// that only the files the system refuses are named. Only a file synced alone
// is opened; the others are looked at by name.
std::vector<bool> syncFiles(const std::vector<std::string>& paths) {
  std::vector<dev_t> devices(paths.size(), 0);
  std::vector<bool> ok(paths.size(), true);
  std::vector<bool> present(paths.size(), false);
  std::map<dev_t, std::size_t> fileSystems;  // one file on each
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, paths[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok[i] = errno == ENOENT;
      continue;
    }
    // Something that is no regular file (a pipe) cannot be synced.
    if (!S_ISREG(st.st_mode)) {
      ok[i] = false;
      continue;
    }
    present[i] = true;
    devices[i] = st.st_dev;
    fileSystems.emplace(st.st_dev, i);
  }
  // The file systems whose files are synced one by one.
  std::set<dev_t> fileByFile;
  for (auto [device, first] : fileSystems) {
    // Too few files are not worth syncing everything else on it too.
    bool whole = false;
    if (paths.size() >= kWholeSyncBatch) {
      int fd = openToSync(paths[first]);
      whole = fd >= 0 && ::syncfs(fd) == 0 && ::fdatasync(fd) == 0;
      if (fd >= 0) ::close(fd);
    }
    if (!whole) fileByFile.insert(device);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!present[i] || !fileByFile.count(devices[i])) continue;
    int fd = openToSync(paths[i]);
    if (fd < 0) {
      ok[i] = errno == ENOENT;
      continue;
    }
    struct stat st {};
    ok[i] = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fdatasync(fd) == 0;
    ::close(fd);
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

std::uint64_t FlusherThread::flush(const std::string& path, std::uint64_t bytes) {
  bool wake = false;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    // The thread is woken when the batch's timer starts and when the batch
    // becomes due, not for every file.
    bool wasDue = batchDue();
    if (queue_.empty()) oldestQueued_ = Clock::now();
    wake = queue_.empty() ||
           (!wasDue && (queue_.size() + 1 >= kBatchStartFiles || queuedBytes_ + bytes >= kBatchStartBytes));
    queue_.push_back({path, bytes});
    queuedBytes_ += bytes;
    ticket = ++handedIn_;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  if (wake) work_.notify_one();
  return ticket;
}

bool FlusherThread::synced(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  ticket = std::min(ticket, handedIn_);
  if (synced_ >= ticket) return true;
  if (wanted_ < ticket) {
    wanted_ = ticket;
    work_.notify_one();
  }
  return false;
}

std::vector<std::string> FlusherThread::settle(std::uint64_t through) {
  std::unique_lock lock(mutex_);
  through = std::min(through, handedIn_);
  if (synced_ < through) {
    wanted_ = std::max(wanted_, through);
    work_.notify_one();
    done_.wait(lock, [this, through] { return synced_ >= through; });
  }
  std::vector<std::string> failed;
  auto end = std::stable_partition(failed_.begin(), failed_.end(),
                                   [through](const auto& f) { return f.first <= through; });
  for (auto it = failed_.begin(); it != end; ++it) failed.push_back(std::move(it->second));
  failed_.erase(failed_.begin(), end);
  return failed;
}

bool FlusherThread::batchDue() const {
  return stopping_ || wanted_ > synced_ || queue_.size() >= kBatchStartFiles ||
         queuedBytes_ >= kBatchStartBytes;
}

void FlusherThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Files still queued are synced before the thread ends, so that settle()
    // never waits for ever and no handed-in file is skipped.
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    work_.wait_until(lock, oldestQueued_ + kMaxWait, [this] { return batchDue(); });
    // What is left past one batch (a backlog) keeps the time of the oldest
    // file, so it is due at once.
    std::vector<std::string> batch;
    const std::uint64_t first = synced_ + 1;
    while (!queue_.empty() && batch.size() < kBatch) {
      batch.push_back(std::move(queue_.front().path));
      queuedBytes_ -= queue_.front().bytes;
      queue_.pop_front();
    }
    lock.unlock();
    std::vector<bool> ok = syncFiles(batch);
    lock.lock();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!ok[i]) failed_.emplace_back(first + i, batch[i]);
    }
    synced_ += batch.size();
    done_.notify_all();
  }
}

}  // namespace preflight
