// The download scheduler: up to DOWNLOADSLOTS slots (five by default), each a chain of steps that takes an
// entry off the queue, fetches it, saves it and takes the next.
#include "updater/DownloadScheduler.h"

#include <algorithm>
#include <cmath>

#include "codec/Compression.h"
#include "codec/Md5.h"
#include "platform/Causes.h"
#include "platform/FrameTime.h"
#include "platform/HttpEvent.h"
#include "platform/Log.h"
#include "updater/SavePath.h"

namespace preflight {
namespace {

constexpr const char* kSuccessText = "Enter Game";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(text, start, at - start).append(to);
  }
  return out.append(text, start);
}

}  // namespace

void DownloadScheduler::begin(DownloadSource source, ManifestDiff diff, ManifestMap local) {
  DOWNLOAD_URL = std::move(source.folderUrl);
  otherFolders_ = std::move(source.otherFolders);
  verify_ = BodyCheck::verifying(settings_);
  refused_.clear();
  nativeUnzip = source.nativeUnzip;
  wordSize_ = source.wordSize;
  md5Array = std::move(diff.queue);
  totalSize = diff.totalSize;
  downloadSize = 0;
  maxsave = 0;
  errorCount = 0;
  downloadIndex = 0;
  fileInfo.clear();
  foldersMade_.clear();
  taken_.clear();
  givenUp_.clear();
  md5Count = static_cast<int>(md5Array.size());
  localMd5Map = std::move(local);
  commit_.reset(downloadPath());
  commitMark_ = 0;
  partials_.retain(md5Array);
}

void DownloadScheduler::setSpeed(double bytesPerSecond) { downloadSpeed = std::max(1.0, bytesPerSecond); }

DownloadProgress DownloadScheduler::progress() const {
  return {md5Count, downloadIndex, downloadSize, totalSize, downloadSpeed, alertShowing, isEnd};
}

bool DownloadScheduler::writeLocalMd5File(Md5Write write) {
  commitMark_ = 0;  // every staged file is in this commit
  return commit_.commit(localMd5Map, downloadPath(), write == Md5Write::Whole);
}

void DownloadScheduler::commitWhenSynced() {
  if (!platform_.flusher) {
    if (writeLocalMd5File()) maxsave = 0;
    return;
  }
  if (commitMark_ == 0) commitMark_ = lastTicket_;
  if (!platform_.flusher->synced(commitMark_)) {
    // Asked again at the next saved file, or a frame from now if none comes.
    if (!commitPollDue_) {
      commitPollDue_ = true;
      performWithDelayGlobal(
          [this] {
            commitPollDue_ = false;
            if (commitMark_ != 0) commitWhenSynced();
          },
          kFrameSeconds);
    }
    return;
  }
  // The files saved since the mark stay staged for the next commit.
  std::uint64_t through = std::exchange(commitMark_, 0);
  if (commit_.commit(localMd5Map, downloadPath(), false, through))
    maxsave = static_cast<int>(commit_.stagedCount());
}

bool DownloadScheduler::recordUnrecorded() {
  // The last write of an update is whole, also when only appended records
  // are left to fold in.
  if ((maxsave > 0 || commit_.appended()) && writeLocalMd5File(Md5Write::Whole)) maxsave = 0;
  return maxsave == 0;
}

void DownloadScheduler::loadMd5File() {
  if (md5Count <= 0) {
    emit("success", std::string(kSuccessText));
    return;
  }
  pacing_ = downloadPacing(settings_);
  partials_.setLimit(static_cast<std::size_t>(pacing_.slots));
  int n = std::min(pacing_.slots, md5Count);
  for (int i = 1; i <= n; ++i) {
    performWithDelayGlobal([this] { downloadNextFile(); }, pacing_.slotDelay(i, n));
  }
}

void DownloadScheduler::downloadNextFile() {
  if (!md5Array.empty()) {
    // While an alert waits for an answer, no slot takes another entry.
    if (alertShowing) return;
    if (errorCount >= kErrorLimit) {
      if (!alertShowing) raiseDownloadAlert();
      return;
    }
    QueueEntry entry = std::move(md5Array.front());
    md5Array.pop_front();
    taken_.push_back(entry);
    performWithDelayGlobal([this, entry] { downloadFile(entry); }, pacing_.step);
    return;
  }
  if (downloadIndex >= md5Count && !isEnd) {
    isEnd = true;
    // Every file is in before "success"; their records follow with the
    // version record (updateFinalResInfo), as the last write of "md5.txt".
    commitMark_ = 0;
    commit_.moveIn(localMd5Map, downloadPath());
    partials_.clear();
    performWithDelayGlobal([this] { emit("success", std::string(kSuccessText)); }, kSuccessDelaySeconds);
    sendReport("updateover", 2);
  }
}

void DownloadScheduler::raiseDownloadAlert(const AlertEntry& alert) {
  stopAllActions();
  commitPollDue_ = false;  // cancelled with the rest
  // The cancelled calls included the delayed starts of entries already taken
  // off the queue; they go back to its front, where they were taken from, so
  // that every entry is still queued, in flight or finished.
  md5Array.insert(md5Array.begin(), std::make_move_iterator(taken_.begin()),
                  std::make_move_iterator(taken_.end()));
  taken_.clear();
  alertShowing = true;
  causes::report("download: " + lastFailure_);
  showAlert(alert, [this](AlertButton pressed) { onDownloadAlert(pressed); });
}

void DownloadScheduler::onDownloadAlert(AlertButton pressed) {
  alertShowing = false;
  if (pressed == AlertButton::Quit) {
    // The files saved so far stay, as they would have without staging.
    commitMark_ = 0;
    commit_.moveIn(localMd5Map, downloadPath());
    partials_.clear();
    platform_.script.exit(kExitByDialog);
    return;
  }
  errorCount = 0;
  performWithDelayGlobal([this] { loadMd5File(); }, kFrameSeconds);
}

void DownloadScheduler::downloadFile(const QueueEntry& entry) {
  if (auto it = std::find(taken_.begin(), taken_.end(), entry); it != taken_.end()) taken_.erase(it);
  if (!isSafeManifestPath(entry.path)) {
    // Never fetched and never written; it finishes like a file the mirror
    // refuses, so the update still ends.
    givenUp_.push_back({entry.path, 0});
    ++downloadIndex;
    downloadNextFile();
    return;
  }
  std::string savePath = savePathFor(entry.path);
  if (std::string why = whyUnstorable(savePath, downloadPath().size()); !why.empty()) {
    // It could never be saved, only fetched again and again: it finishes like
    // an unsafe path.
    log::printf("download: %s is skipped: %s", entry.path.c_str(), why.c_str());
    givenUp_.push_back({entry.path, 0});
    ++downloadIndex;
    downloadNextFile();
    return;
  }
  std::string url = folderFor(entry.path) + requestPathFor(entry.path);
  if (wordSize_ == 64) url = replaceAll(std::move(url), "script", "script64");
  double size = manifestSize(entry.value).value_or(0);
  double timeout = pacing_.timeoutFor(size, downloadSpeed);
  fileInfo[entry.path] = platform_.clock.wallSeconds();
  // The folders first, so that a client streaming the body to disk puts it
  // beside its target inside the download root.
  std::size_t slash = savePath.rfind('/');
  if (slash == std::string::npos || foldersMade_.insert(savePath.substr(0, slash)).second) {
    fileStore_.checkPath(savePath);
  }
  // Saves that the client makes itself may stream the body to disk; a body
  // inflated here has to come back into memory anyway (at most its limit).
  bool compressed = isCompressedKind(savePath);
  bool clientSaves = !compressed || nativeUnzip;
  BodyCheck check(entry.value, bodyFormOf(savePath), verify_);
  const std::string full = downloadPath() + savePath;
  // Filled before the request starts; read by its events.
  auto resume = std::make_shared<std::optional<PartialDownloads::Partial>>();
  if (resumable(entry, savePath)) *resume = partials_.take(entry, full);
  startRequest(
      url, timeout, clientSaves ? full : std::string(),
      [this, entry, resume](const std::string& event, HttpRequest& request) {
        downloadFileBack(event, request, entry, *resume);
      },
      [this, &check, &resume, &full](HttpRequest& request) {
        // With a flusher the save renames at once and the flusher syncs.
        if (platform_.flusher) request.setDurableSave(false);
        request.setBodyLimit(check.bodyLimit());
        request.setInflateLimit(check.inflateLimit());
        request.setSaveDigest(check.checksDigest());
        if (!*resume) return;
        const PartialDownloads::Partial& partial = **resume;
        if (request.resumeBody(PartialDownloads::pathFor(full), partial.bytes)) {
          request.addHeader("Range: bytes=" + std::to_string(partial.bytes) + "-");
          request.addHeader("If-Range: " + partial.validator);
        } else {
          platform_.dirs.remove(PartialDownloads::pathFor(full));
          resume->reset();
        }
      });
}

bool DownloadScheduler::resumable(const QueueEntry& entry, const std::string& savePath) const {
  if (!PartialDownloads::enabled(settings_)) return false;
  if (isCompressedKind(savePath) && !nativeUnzip) return false;  // inflated here, from memory
  std::optional<std::uint64_t> size = BodyCheck(entry.value, BodyForm::AsStored).expectedSize();
  return size && *size >= PartialDownloads::kMinBytes;
}

const std::string& DownloadScheduler::folderFor(const std::string& path) const {
  auto it = refused_.find(path);
  std::size_t turn = it == refused_.end() ? 0 : it->second % (otherFolders_.size() + 1);
  return turn == 0 ? DOWNLOAD_URL : otherFolders_[turn - 1];
}

namespace {
// Answers that say "not now" rather than "not here": the file is tried again
// like a broken transfer.
bool isTransient(int status) { return status >= 500 || status == 408 || status == 429; }
}  // namespace

void DownloadScheduler::downloadFileBack(const std::string& event, HttpRequest& request,
                                         const QueueEntry& entry,
                                         const std::optional<PartialDownloads::Partial>& resumed) {
  HttpEvent kind = classifyHttpEvent(event, request);
  if (!isFinalHttpEvent(kind)) return;
  const std::string savePath = savePathFor(entry.path);
  const std::string partialPath = PartialDownloads::pathFor(downloadPath() + savePath);
  bool kept = false;
  if (kind == HttpEvent::Failed && !request.storageFull() &&
      request.errorCode() != HttpRequest::kBodyTooLongError && resumable(entry, savePath)) {
    // The body of a compressed kind is a zlib stream of a length no record gives.
    std::uint64_t expectedBody = isCompressedKind(savePath)
                                     ? 0
                                     : BodyCheck(entry.value, BodyForm::AsStored).expectedSize().value_or(0);
    kept = partials_.keep(request, entry, downloadPath() + savePath, expectedBody, resumed);
  }
  onFinalEvent(kind, event, request, entry, resumed);
  // A continued body that is not kept again is of no use now (a saved one
  // has been moved away already).
  if (resumed && !kept) platform_.dirs.remove(partialPath);
}

void DownloadScheduler::onFinalEvent(HttpEvent kind, const std::string& event, HttpRequest& request,
                                     const QueueEntry& entry,
                                     const std::optional<PartialDownloads::Partial>& resumed) {
  // A body that could not be spooled or saved may have lost its folder.
  if (kind != HttpEvent::Completed) foldersMade_.clear();
  if (kind == HttpEvent::Failed) {
    lastFailure_ = causes::ofRequest(event, request);
    if (request.storageFull()) {
      stopForFullStorage(request, entry);
      return;
    }
    md5Array.push_back(entry);
    performWithDelayGlobal(
        [this] {
          if (maxsave > 0 && writeLocalMd5File()) maxsave = 0;
          downloadNextFile();
        },
        pacing_.step);
    finishRequest(request);
    ++errorCount;
    return;
  }
  if (kind == HttpEvent::Errored) {
    lastFailure_ = causes::ofRequest(event, request);
    md5Array.push_back(entry);
    performWithDelayGlobal([this] { downloadNextFile(); }, pacing_.step);
    finishRequest(request);
    ++errorCount;
    return;
  }
  int status = request.statusCode();
  // The rest of a kept body, appended to it by the client.
  const bool continued = resumed && PartialDownloads::continues(request, *resumed);
  if (status != 200 && !continued) {
    lastFailure_ = causes::ofRequest(event, request);
    // A refused continuation (the file changed, or the range is wrong) is
    // asked for whole next time.
    bool refusedRange = resumed && (status == 206 || status == 412 || status == 416);
    bool givenUp = status >= 400 && !isTransient(status) && !refusedRange;
    if (givenUp) givenUp_.push_back({entry.path, status});
    finishRequest(request);
    if (givenUp) {
      ++downloadIndex;
    } else {
      md5Array.push_back(entry);
    }
    downloadNextFile();
    ++errorCount;  // after the step, which still sees the old count
    return;
  }

  // Its folders were made before the request.
  const std::string savePath = savePathFor(entry.path);
  BodyCheck check(entry.value, bodyFormOf(savePath), verify_);
  std::string staged;
  std::uint64_t ticket = 0;
  SaveResult result = saveDownloaded(request, savePath, check, staged, ticket);
  bool saved = result == SaveResult::Saved;
  if (saved) {
    commit_.stage(localMd5Map, entry.path, savePath, entry.value, staged, ticket);
    recordSaved(entry, continued ? resumed->bytes : 0);
  } else if (request.storageFull()) {
    foldersMade_.clear();
    lastFailure_ = request.url() + ": cannot save it as " + savePath + ": the storage is full";
    stopForFullStorage(request, entry);
    return;
  } else {
    foldersMade_.clear();
    if (lastFailure_.empty()) lastFailure_ = request.url() + ": cannot save it as " + savePath;
    if (result == SaveResult::NotTheFile && verify_ == DigestCheck::On) {
      ++refused_[entry.path];
      log::printf("download: %s is fetched from %s next", entry.path.c_str(), folderFor(entry.path).c_str());
    }
    md5Array.push_back(entry);
  }
  downloadNextFile();
  // A save that keeps failing (a body that never inflates, a file that cannot
  // be written) must reach the retry limit, or the update would never end.
  if (!saved) ++errorCount;
  finishRequest(request);
}

void DownloadScheduler::stopForFullStorage(HttpRequest& request, const QueueEntry& entry) {
  // Retrying cannot help until space is freed: the entry goes back to the
  // front of the queue and every slot stops at the alert. Files saved so far
  // stay staged and are committed as usual.
  md5Array.push_front(entry);
  finishRequest(request);
  if (!alertShowing) raiseDownloadAlert(alerts::kStorageFull);
}

DownloadScheduler::SaveResult DownloadScheduler::saveDownloaded(HttpRequest& request,
                                                                const std::string& savePath,
                                                                const BodyCheck& check, std::string& staged,
                                                                std::uint64_t& ticket) {
  lastFailure_.clear();
  std::string full = downloadPath() + savePath;
  // A directory under the name would refuse the file only at the commit.
  if (platform_.dirs.kind(full) == EntryKind::Directory) return SaveResult::NotSaved;
  std::string staging = ResourceCommit::stagingPathFor(full);
  // The client's saves answer 0 both for nothing written and for an empty
  // result, so an empty file is written here; otherwise it could never be
  // saved. The body is read back only in that rare case.
  std::optional<std::uint64_t> written;
  // The digest of what was written, taken as it was written: by the client for
  // its saves, here for what is written from memory.
  std::string md5;
  auto writeHere = [&](const std::string& content) {
    if (!fileStore_.writeFile(staging, content)) return;
    written = content.size();
    if (check.checksDigest()) md5 = md5Hex(content);
  };
  if (isCompressedKind(savePath)) {
    long n = nativeUnzip ? request.unzipBodyToFile(staging) : 0;
    if (n > 0) {
      written = static_cast<std::uint64_t>(n);
      md5 = request.savedMd5();
    } else {
      std::optional<std::string> content = inflateWhole(request.takeBody(), check.inflateLimit());
      bool usable = content && (!nativeUnzip || content->empty());
      if (usable) writeHere(*content);
    }
  } else if (request.bodyLength() == 0) {
    writeHere("");
  } else if (std::string kept = platform_.flusher ? request.releaseBodyFile() : std::string();
             !kept.empty()) {
    // The client's own file of the body is staged as it is: the flusher syncs
    // it, and the commit renames it once, straight onto its name.
    staging = std::move(kept);
    written = request.bodyLength();
    md5 = request.savedMd5();
  } else {
    long n = request.saveBodyToFile(staging);
    if (n > 0) {
      written = static_cast<std::uint64_t>(n);
      md5 = request.savedMd5();
    }
  }
  if (!written) return SaveResult::NotSaved;
  if (std::string why = check.mismatch(*written, md5); !why.empty()) {
    lastFailure_ = request.url() + ": not saved as " + savePath + ": " + why;
    log::printf("download: %s", lastFailure_.c_str());
    platform_.dirs.remove(staging);
    return SaveResult::NotTheFile;
  }
  // Handed to the flusher; no commit renames the file into place before the
  // flusher has it on disk (ResourceCommit).
  if (platform_.flusher) lastTicket_ = ticket = platform_.flusher->flush(staging, *written);
  staged = std::move(staging);
  return SaveResult::Saved;
}

void DownloadScheduler::recordSaved(const QueueEntry& entry, std::uint64_t resumedBytes) {
  const std::string& path = entry.path;
  const std::string& value = entry.value;
  double size = manifestSize(value).value_or(0);
  auto started = fileInfo.find(path);
  std::int64_t since = started == fileInfo.end() ? platform_.clock.wallSeconds() : started->second;
  double elapsed = static_cast<double>(std::max<std::int64_t>(1, platform_.clock.wallSeconds() - since));
  // The file counts whole once in the progress; the bytes kept from an
  // earlier attempt arrived before this request started.
  double rate = std::max(0.0, size - static_cast<double>(resumedBytes)) / elapsed;
  downloadSpeed = std::max(1.0, downloadSpeed + (rate - downloadSpeed) / 2);
  ++maxsave;
  ++downloadIndex;
  downloadSize += size;
  emit("progress", ProgressValue{downloadSize, totalSize});
  if (maxsave > kMaxUnrecorded) commitWhenSynced();
  errorCount = 0;
}

}  // namespace preflight
