#pragma once
// The resource updater module `updater`: fetches the remote manifest from the
// mirror list, compares it with the local one, downloads every changed file
// DOWNLOADSLOTS (five unless the build says otherwise) at a time from the mirror that served the manifest,
// records each saved file in the local manifest, and stores the new resource version at the end.
// A thin owner of its stages, each in its own class: ManifestFetch,
// DownloadScheduler and VersionRecord.
//
// Everything runs on the engine thread: HTTP events, the delayed calls made
// through `performWithDelayGlobal`, and alert callbacks. Nothing is locked.
//
// Wiring (the launch controller does it before any update starts):
//   Updater updater(platform, settings());
//   updater.connect({showAlert,                 // title, message, buttons, callback(buttonIndex)
//                    performWithDelayGlobal,    // the loading scene's delayed call
//                    stopAllActions});          // cancels every pending delayed call
//   updater.update(handler);                    // or updateSecond(handler)
// The controller calls updateFinalResInfo() when "success" arrives, before it
// passes the event to the scene and hands over. The displays read progress()
// and never write into the updater. The delayed calls capture the updater:
// whoever destroys it first cancels them (stopAllActions). Requests still in
// flight are cancelled by the destructor.
//
// Failures never reach the caller: network failures retry (1 s later on the
// next mirror for the manifest, at the end of the queue for a file), and a
// retry limit brings up an alert with "Reconnect" and "Quit"; "Quit" ends the
// process through ScriptHost::exit(kExitByDialog).
#include <string>
#include <utility>

#include "platform/Platform.h"
#include "settings/Settings.h"
#include "updater/DeviceIdentity.h"
#include "updater/DownloadProgress.h"
#include "updater/DownloadScheduler.h"
#include "updater/FileStore.h"
#include "updater/ManifestFetch.h"
#include "updater/Reporter.h"
#include "updater/RequestSet.h"
#include "updater/StatusEvent.h"
#include "updater/UpdaterHooks.h"
#include "updater/VersionRecord.h"

namespace preflight {

class Updater {
 public:
  // Names offered to other code; only STATES.kDownStart is ever sent.
  static constexpr UpdaterStateNames STATES{};
  static constexpr UpdaterErrorNames ERRORS{};

  // Keeps references to both; they must outlive the updater.
  Updater(Platform& platform, Settings& settings);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The updater's wiring: the alert, the delayed call and its cancellation.
  // update() and updateSecond() throw std::logic_error unless all three are set.
  void connect(UpdaterHooks hooks) { hooks_ = std::move(hooks); }

  // The regular update: "md5" + LOCALETYPE + ".zip"; keeps the screen on and
  // reports "checkupdate".
  void update(StatusHandler statusHandler);
  // The second resource package: "md51.zip"; no report, screen left alone.
  void updateSecond(StatusHandler statusHandler);
  // The version record of the update that sent "success".
  void updateFinalResInfo();
  // Records the files saved and not yet in "md5.txt" (a run that stops early);
  // false when the write failed.
  bool recordUnrecorded() { return scheduler_.recordUnrecorded(); }

  // What the displays read; never changes the updater.
  DownloadProgress progress() const { return scheduler_.progress(); }

  // --- the stages
  ManifestFetch& fetch() { return fetch_; }
  const ManifestFetch& fetch() const { return fetch_; }
  DownloadScheduler& scheduler() { return scheduler_; }
  const DownloadScheduler& scheduler() const { return scheduler_; }
  VersionRecord& record() { return record_; }

  // --- composed services
  FileStore& fileStore() { return fileStore_; }
  DeviceIdentity& identity() { return identity_; }
  Reporter& reporter() { return reporter_; }
  void sendReport(const std::string& event, int level) { reporter_.sendReport(event, level); }
  int wordSize() const { return fetch_.wordSize(); }

 private:
  void start(ResourcePackage package, StatusHandler statusHandler);
  UpdaterParts parts();

  Platform& platform_;
  Settings& settings_;
  FileStore fileStore_;
  DeviceIdentity identity_;
  Reporter reporter_;
  StatusHandler handler_;
  UpdaterHooks hooks_;
  // Declared before the stages, so that in-flight requests are cancelled
  // after the stages are gone and before anything they refer to.
  RequestSet requests_;
  DownloadScheduler scheduler_;
  ManifestFetch fetch_;
  VersionRecord record_;
};

}  // namespace preflight
