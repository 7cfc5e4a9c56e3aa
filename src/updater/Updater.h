#pragma once
// The resource updater module `updater`: fetches the remote manifest from the
// mirror list, compares it with the local one, downloads every changed file
// DOWNLOADSLOTS (five unless the build says otherwise) at a time from the mirror that served the manifest,
// records each saved file in the local manifest, and stores the new resource version at the end.
//
// Everything runs on the engine thread: HTTP events, the delayed calls made
// through `performWithDelayGlobal`, and alert callbacks. Nothing is locked;
// the queue and counters below are shared by all download slots and rely on
// each callback running to its end before the next.
//
// Wiring (the launch controller does it before any update starts):
//   Updater updater(platform, settings());
//   updater.showAlert = ...;                // title, message, buttons, callback(buttonIndex)
//   updater.performWithDelayGlobal = ...;   // the loading scene's delayed call
//   updater.stopAllActions = ...;           // cancels every pending delayed call
//   updater.update(handler);                // or updateSecond(handler)
// The receiver of "success" calls updateFinalResInfo() before it hands over.
// The delayed calls capture the updater: whoever destroys it first cancels
// them (stopAllActions). Requests still in flight are cancelled by the
// destructor.
//
// Failures never reach the caller: network failures retry (1 s later on the
// next mirror for the manifest, at the end of the queue for a file), and a
// retry limit brings up an alert with "Reconnect" and "Quit"; "Quit" ends the
// process through ScriptHost::exit(kExitByDialog).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "settings/Settings.h"
#include "updater/DeviceIdentity.h"
#include "updater/DownloadPacing.h"
#include "updater/FileStore.h"
#include "updater/Manifest.h"
#include "updater/Reporter.h"
#include "updater/StatusEvent.h"

namespace preflight {

struct UpdaterStateNames {
  std::string_view kDownStart = "downloadStart";
  std::string_view kDownDone = "downloadDone";
  std::string_view kUncompressStart = "uncompressStart";
  std::string_view kUncompressDone = "uncompressDone";
  std::string_view unknown = "stateUnknown";
};
struct UpdaterErrorNames {
  std::string_view kCreateFile = "errorCreateFile";
  std::string_view kNetwork = "errorNetwork";
  std::string_view kNoNewVersion = "errorNoNewVersion";
  std::string_view kUncompress = "errorUncompress";
  std::string_view unknown = "errorUnknown";
};

class Updater {
 public:
  // Names offered to other code; only STATES.kDownStart is ever sent.
  static constexpr UpdaterStateNames STATES{};
  static constexpr UpdaterErrorNames ERRORS{};

  using AlertHook = std::function<void(const std::string& title, const std::string& message,
                                       const std::vector<std::string>& buttons,
                                       std::function<void(int buttonIndex)> callback)>;
  using DelayHook = std::function<void(std::function<void()> fn, double seconds)>;

  static constexpr double kOneFrame = 1.0 / 30;
  static constexpr double kSuccessDelay = 1.0 / 15;
  static constexpr double kMirrorRetryDelay = 1.0;
  static constexpr double kManifestTimeout = 30;
  static constexpr int kErrorLimit = 10;
  static constexpr int kMaxUnrecorded = 100;  // "md5.txt" is written at the next saved file past this

  // Keeps references to both; they must outlive the updater.
  Updater(Platform& platform, Settings& settings);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;
  ~Updater();

  // --- hooks, set from outside before update()/updateSecond(); calling either
  // without all three throws std::logic_error.
  AlertHook showAlert;
  DelayHook performWithDelayGlobal;
  std::function<void()> stopAllActions;

  // --- the manifest fetch
  // The regular update: "md5" + LOCALETYPE + ".zip"; keeps the screen on and
  // reports "checkupdate".
  void update(StatusHandler statusHandler);
  // The second resource package: "md51.zip"; no report, screen left alone.
  void updateSecond(StatusHandler statusHandler);
  // One attempt on the next mirror, or the mirror alert once all have failed.
  void checkUpdate(const std::string& manifestName);
  // Diffs an inflated manifest text against the local manifest, fills the
  // queue and schedules loadMd5File one frame later. False, with nothing
  // changed, when a record's value has no size field: the mirror served a
  // manifest that cannot be used.
  bool readMd5File(const std::string& manifestText);

  // --- the download scheduler
  // Starts min(DOWNLOADSLOTS, md5Count) slots SLOTSTART + i/n s from now, or
  // sends "success" at once when nothing is queued.
  void loadMd5File();
  // One step of a slot: take the next entry (its request starts DOWNLOADSTEP later),
  // raise the download-error alert, or signal the end.
  void downloadNextFile();
  // Starts the request of one entry ("path@value"). A path that could leave the
  // download root is never fetched: it counts finished and the slot goes on.
  void downloadFile(const std::string& entry);
  // Handles one event of an entry's request.
  void downloadFileBack(const std::string& event, HttpRequest& request, const std::string& entry);

  // --- the version record: called by the receiver of "success"
  void updateFinalResInfo();

  // --- the local manifest (on localMd5Map and DOWNLOAD_PATH)
  ManifestMap readLocalMd5File();
  bool writeLocalMd5File();

  // --- composed services
  FileStore& fileStore() { return fileStore_; }
  DeviceIdentity& identity() { return identity_; }
  Reporter& reporter() { return reporter_; }
  void sendReport(const std::string& event, int level) { reporter_.sendReport(event, level); }
  int wordSize() const { return wordSize_; }

  // --- module state (names as the game's scripts know them)
  StatusHandler handler;
  std::vector<std::string> DOWNLOAD_URLS;
  int DOWNLOAD_URL_INDEX = 0;  // mirror tried last, from 1; 0 before a cycle
  std::string DOWNLOAD_URL;    // mirror + "/" + resversion + "/"
  bool nativeUnzip = false;
  bool isSecondRes = false;
  double downloadSpeed = 1;  // bytes per second, never below 1

  std::deque<std::string> md5Array;  // the download queue, front taken first
  int md5Count = 0;
  int downloadIndex = 0;  // entries finished: saved, given up (4xx) or refused
  double totalSize = 0;
  double downloadSize = 0;
  int maxsave = 0;  // saved entries not yet written to "md5.txt"
  int errorCount = 0;
  std::unordered_map<std::string, std::int64_t> fileInfo;  // entry -> wall second of its latest start
  ManifestMap localMd5Map;
  bool alertShowing = false;
  bool isEnd = false;
  // Written by the status handler of the loading scene; never read here.
  std::string state;
  std::string stateValue;

 private:
  void emit(const std::string& event, StatusValue value);
  void requireHooks() const;
  void startMirrorCycle(StatusHandler statusHandler);
  void onManifestEvent(const std::string& event, HttpRequest& request, const std::string& manifestName,
                       std::int64_t startSecond);
  void scheduleManifestRetry(const std::string& manifestName);
  void raiseDownloadAlert();
  void onDownloadAlert(int buttonIndex);
  // A 200 answer: saves the body under the entry's save path; true when saved.
  bool saveDownloaded(HttpRequest& request, const std::string& savePath, bool emptyExpected);
  void recordSaved(const std::string& entry, const std::string& path, const std::string& savePath,
                   const std::string& value);
  // A request held until its last event; released outside its own callbacks.
  std::shared_ptr<HttpRequest> startRequest(const std::string& url, double timeout,
                                            const std::string& downloadTarget,
                                            std::function<void(const std::string&, HttpRequest&)> onEvent);
  // Cancels a request after its last event and lets it be released.
  void finishRequest(HttpRequest& request);
  void releaseFinished();
  std::string setting(const std::string& name) const;
  std::string downloadPath() const { return setting("DOWNLOAD_PATH"); }
  std::string resourceVersion() const;

  Platform& platform_;
  Settings& settings_;
  FileStore fileStore_;
  DeviceIdentity identity_;
  Reporter reporter_;
  int wordSize_ = 32;
  DownloadPacing pacing_;  // read from the settings by each loadMd5File

  // Entries a slot has taken off the queue whose delayed request start has not
  // run yet. Cancelling the delayed calls would lose them, so the download
  // alert puts them back at the front of the queue.
  std::deque<std::string> taken_;

  struct LiveRequest {
    std::shared_ptr<HttpRequest> request;
    bool done = false;
  };
  std::vector<LiveRequest> live_;
  int callbackDepth_ = 0;
};

}  // namespace preflight
