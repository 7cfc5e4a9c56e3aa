#pragma once
// The manifest fetch: tries the mirrors of RESOURCE in turn for the remote
// manifest (one attempt each, 1 s apart after a failure), asks the user once
// all have failed, takes the first speed estimate from the manifest's answer,
// and hands the diff against the local manifest to the download scheduler.
// Sends "state" after each manifest request starts and "downloadStart" once a
// fetched manifest has files to fetch. Engine thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "updater/DocumentSignature.h"
#include "updater/DownloadScheduler.h"
#include "updater/UpdaterStage.h"

namespace preflight {

// Which resource package an update fetches.
enum class ResourcePackage { Main, Second };

class ManifestFetch : private UpdaterStage {
 public:
  static constexpr double kMirrorRetrySeconds = 1.0;
  static constexpr double kManifestTimeoutSeconds = 30;
  // MANIFESTLIMIT's default: the most bytes a manifest may inflate to. Past
  // it inflating stops and the manifest is that mirror's failure.
  static constexpr std::uint64_t kDefaultManifestLimitBytes = 64ULL << 20;

  ManifestFetch(const UpdaterParts& parts, DownloadScheduler& scheduler)
      : UpdaterStage(parts), scheduler_(scheduler) {}

  // A new mirror cycle for the package: the regular one ("md5" + LOCALETYPE +
  // ".zip", the screen kept on, the "checkupdate" report) or the second one
  // ("md51.zip", no report, the screen left alone).
  void start(ResourcePackage package);
  // One attempt on the next mirror, or the mirror alert once all have failed.
  void checkUpdate(const std::string& manifestName);
  // Diffs an inflated manifest text against the local manifest, fills the
  // queue and schedules loadMd5File one frame later. False, with nothing
  // changed, when a record's value has no size field: the mirror served a
  // manifest that cannot be used.
  bool readMd5File(const std::string& manifestText);

  // The mirror that served the manifest, as mirror + "/" + resversion + "/".
  const std::string& folderUrl() const { return DOWNLOAD_URL; }
  // The mirror tried last, from 1; 0 before a cycle and after the mirror alert.
  int mirrorIndex() const { return DOWNLOAD_URL_INDEX; }
  bool isSecondRes() const { return isSecondRes_; }
  bool nativeUnzip() const { return nativeUnzip_; }
  int wordSize() const { return wordSize_; }

 private:
  std::uint64_t manifestLimit() const;
  void startMirrorCycle();
  void onManifestEvent(const std::string& event, HttpRequest& request, const std::string& manifestName,
                       std::int64_t startSecond);
  void scheduleManifestRetry(const std::string& manifestName);
  // The manifest's body as served: inflated and diffed, or the next mirror.
  void useManifest(std::string body, const std::string& url, const std::string& manifestName);
  // PUBLICKEYS: the body is used only once the signature served beside it
  // proves it; anything else is this mirror's failure, logged with the reason.
  void fetchSignature(std::string body, const std::string& url, const std::string& manifestName,
                      DocumentSignature signature);
  // The folders of the mirrors after the one that served the manifest, in
  // list order, wrapping around.
  std::vector<std::string> otherFolders() const;
  // Sends "downloadStart" and starts the scheduler one frame later.
  void startDownloads();
  // SPACECHECK: startDownloads once spaceNeeded_ bytes fit on the download
  // root's file system; until then the no-space alert ("Retry" checks again).
  void startDownloadsWhenTheyFit();

  DownloadScheduler& scheduler_;
  std::vector<std::string> DOWNLOAD_URLS;
  int DOWNLOAD_URL_INDEX = 0;
  std::string DOWNLOAD_URL;
  bool nativeUnzip_ = false;
  bool isSecondRes_ = false;
  int wordSize_ = 32;
  // Why the latest manifest attempt failed, for the line beside the alert.
  std::string lastFailure_;
  std::uint64_t spaceNeeded_ = 0;
  std::string spaceMessage_;
  AlertEntry spaceAlert_ = alerts::kNoSpace;  // its message is spaceMessage_
};

}  // namespace preflight
