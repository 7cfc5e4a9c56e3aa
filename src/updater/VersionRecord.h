#pragma once
// The version record: what later launches read to decide whether to update.
// Written once per update by the launch controller when "success" arrives:
// the local manifest first, then the persisted keys "resversion",
// "LOCALETYPE" and, for the second package, "SecondRes". Engine thread only.
#include "updater/DownloadScheduler.h"
#include "updater/ManifestFetch.h"
#include "updater/UpdaterStage.h"

namespace preflight {

class VersionRecord : private UpdaterStage {
 public:
  VersionRecord(const UpdaterParts& parts, DownloadScheduler& scheduler)
      : UpdaterStage(parts), scheduler_(scheduler) {}

  void updateFinalResInfo(ResourcePackage package);

 private:
  DownloadScheduler& scheduler_;
};

}  // namespace preflight
