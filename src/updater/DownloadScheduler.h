#pragma once
// The download scheduler: up to DOWNLOADSLOTS slots (five by default), each a chain of steps that takes
// an entry off the queue, fetches it from the mirror that served the manifest,
// saves it below the download root, records it in the local manifest and
// takes the next. Sends "progress" after each saved file and "success" once
// every entry is finished.
//
// Everything runs on the engine thread: HTTP events and the delayed calls made
// through the updater's performWithDelayGlobal. Nothing is locked; the queue
// and counters are shared by all slots and rely on each callback running to
// its end before the next.
//
// Network failures put the entry back at the end of the queue; ten failures
// in a row bring up the download-error alert ("Reconnect", "Quit").
//
// With VERIFYFILES a saved body whose size or MD5 is not its record's is such
// a failure too, and that file's next attempt goes to the next mirror of the
// list, wrapping around to the one that served the manifest.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/HttpEvent.h"
#include "updater/BodyCheck.h"
#include "updater/DownloadPacing.h"
#include "updater/DownloadProgress.h"
#include "updater/Manifest.h"
#include "updater/PartialDownloads.h"
#include "updater/ResourceCommit.h"
#include "updater/UpdaterStage.h"

namespace preflight {

namespace test {
struct DownloadSchedulerProbe;
}

// A file an update finished without saving it.
struct GivenUpFile {
  std::string path;
  int status = 0;  // the mirror's answer (400 or more); 0: a path that would leave the download root or
                   // cannot be stored there
};

// Where the files of one update come from.
struct DownloadSource {
  std::string folderUrl;     // mirror + "/" + resversion + "/"
  bool nativeUnzip = false;  // the client inflates compressed kinds itself
  int wordSize = 32;         // 64: script files come from "script64" addresses
  // The other mirrors' folders, in the order after the one of folderUrl.
  std::vector<std::string> otherFolders;
};

class DownloadScheduler : private UpdaterStage {
 public:
  static constexpr double kSuccessDelaySeconds = 1.0 / 15;
  static constexpr int kErrorLimit = 10;
  // "md5.txt" is written from the next saved file past this on, once the
  // flusher has the files on disk.
  static constexpr int kMaxUnrecorded = 100;

  explicit DownloadScheduler(const UpdaterParts& parts)
      : UpdaterStage(parts),
        commit_(parts.fileStore, parts.platform.dirs, parts.platform.flusher),
        partials_(parts.platform.dirs) {}

  // Takes over the queue of a fetched manifest and the local manifest it was
  // compared with; the counters start again. Nothing is requested yet.
  void begin(DownloadSource source, ManifestDiff diff, ManifestMap local);
  // The speed estimate (bytes per second; kept at 1 or more).
  void setSpeed(double bytesPerSecond);

  // Starts min(DOWNLOADSLOTS, md5Count) slots SLOTSTART + i/n s from now, or
  // sends "success" at once when nothing is queued.
  void loadMd5File();
  // One step of a slot: take the next entry (its request starts DOWNLOADSTEP later),
  // raise the download-error alert, or signal the end.
  void downloadNextFile();
  // Starts the request of one entry. A path that could leave the
  // download root is never fetched: it counts finished and the slot goes on.
  void downloadFile(const QueueEntry& entry);
  // Handles one event of an entry's request; `resumed`: the partial body the
  // request continues, if any.
  void downloadFileBack(const std::string& event, HttpRequest& request, const QueueEntry& entry,
                        const std::optional<PartialDownloads::Partial>& resumed = std::nullopt);

  // Commits the files saved and not yet recorded (ResourceCommit: records of
  // replaced files retracted, files moved in, "md5.txt" written whole); false
  // when a write of "md5.txt" failed (the next occasion tries again).
  bool recordUnrecorded();
  // Runs once per update, before its first file replaces anything.
  void setBeforeFirstMoveIn(std::function<void()> fn) { commit_.beforeFirstMoveIn = std::move(fn); }

  DownloadProgress progress() const;
  std::size_t queued() const { return md5Array.size(); }
  const ManifestMap& localManifest() const { return localMd5Map; }
  // The files this update gave up, in the order it did; for the run's summary.
  const std::vector<GivenUpFile>& givenUp() const { return givenUp_; }

 private:
  friend struct test::DownloadSchedulerProbe;

  // Between whole writes, a commit appends its records (ResourceCommit).
  enum class Md5Write { AppendWherePossible, Whole };
  bool writeLocalMd5File(Md5Write write = Md5Write::AppendWherePossible);
  void raiseDownloadAlert(const AlertEntry& alert = alerts::kDownloadErrors);
  // A write failed for lack of space: the entry is queued again and the
  // storage-full alert stops every slot.
  void stopForFullStorage(HttpRequest& request, const QueueEntry& entry);
  void onDownloadAlert(AlertButton pressed);
  enum class SaveResult {
    Saved,       // passed its check and stands under the staging name
    NotTheFile,  // the body is not the file of its record (BodyCheck)
    NotSaved,    // could not be written or inflated
  };
  // A 200 answer: writes the body under the save path's staging name (or, with
  // a flusher, keeps the client's own file of it where it streamed to) and
  // checks it (BodyCheck); nothing stays unless it passed. staged: the file's
  // full path when it passed, and ticket its flusher's ticket (0 for none).
  SaveResult saveDownloaded(HttpRequest& request, const std::string& savePath, const BodyCheck& check,
                            std::string& staged, std::uint64_t& ticket);
  // Past kMaxUnrecorded saved files: commits the files saved so far once the
  // flusher has them on disk, without waiting for it. Asked again at each
  // saved file until it is done.
  void commitWhenSynced();
  // The folder the entry's next request goes to.
  const std::string& folderFor(const std::string& path) const;
  // The last event of an entry's request, once its cut body is kept or not.
  void onFinalEvent(HttpEvent kind, const std::string& event, HttpRequest& request, const QueueEntry& entry,
                    const std::optional<PartialDownloads::Partial>& resumed);
  // Counts a staged file as saved: speed (from the bytes this request
  // fetched: all but the `resumedBytes` kept before), progress, and the
  // commit past kMaxUnrecorded.
  void recordSaved(const QueueEntry& entry, std::uint64_t resumedBytes = 0);
  // Whether a cut body of the entry's file may be kept and continued
  // (RESUMEDOWNLOADS, at least PartialDownloads::kMinBytes, saved by the client).
  bool resumable(const QueueEntry& entry, const std::string& savePath) const;

  std::string DOWNLOAD_URL;
  std::vector<std::string> otherFolders_;
  DigestCheck verify_ = DigestCheck::Off;  // VERIFYFILES, read by each begin
  // Path -> how many of its bodies VERIFYFILES refused: which mirror is next.
  std::unordered_map<std::string, std::size_t> refused_;
  bool nativeUnzip = false;
  int wordSize_ = 32;
  DownloadPacing pacing_;    // read from the settings by each loadMd5File
  double downloadSpeed = 1;  // bytes per second, never below 1

  std::deque<QueueEntry> md5Array;  // the download queue, front taken first
  int md5Count = 0;
  int downloadIndex = 0;  // entries finished: saved, given up (4xx) or refused
  double totalSize = 0;
  double downloadSize = 0;
  int maxsave = 0;  // saved entries not yet written to "md5.txt"
  int errorCount = 0;
  std::unordered_map<std::string, std::int64_t> fileInfo;  // path -> wall second of its latest start
  ManifestMap localMd5Map;
  bool alertShowing = false;
  bool isEnd = false;

  // Entries a slot has taken off the queue whose delayed request start has not
  // run yet. Cancelling the delayed calls would lose them, so the download
  // alert puts them back at the front of the queue.
  std::deque<QueueEntry> taken_;
  std::vector<GivenUpFile> givenUp_;
  // Why the latest file request failed, for the line beside the alert.
  std::string lastFailure_;
  ResourceCommit commit_;
  PartialDownloads partials_;
  // Folders of this update's save paths made (or found) already: the next
  // file in one of them needs no look at the disk before its request. Any
  // save that fails forgets them all, so its retry makes its folders again.
  std::unordered_set<std::string> foldersMade_;
  std::uint64_t lastTicket_ = 0;  // the flusher's ticket of the latest saved file
  std::uint64_t commitMark_ = 0;  // a commit waits for the files up to this ticket
  bool commitPollDue_ = false;    // a delayed call asks the flusher again
};

}  // namespace preflight
