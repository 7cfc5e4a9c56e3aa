#pragma once
// The version record: what later launches read to decide whether to update.
// Written once per update by the launch controller when "success" arrives:
// the local manifest first, then the persisted keys "resversion",
// "LOCALETYPE" and, for the second package, "SecondRes". Engine thread only.
// While an update replaces files the stored tag is marked (markUnderway).
#include "updater/DownloadScheduler.h"
#include "updater/ManifestFetch.h"
#include "updater/UpdaterStage.h"

namespace preflight {

// Stored as the resource version while an update is replacing files (or the
// files' records cannot be trusted), so that the next launch updates whatever
// version the servers announce.
inline constexpr const char* kVersionUnderway = "incomplete";

class VersionRecord : private UpdaterStage {
 public:
  VersionRecord(const UpdaterParts& parts, DownloadScheduler& scheduler)
      : UpdaterStage(parts), scheduler_(scheduler) {}

  void updateFinalResInfo(ResourcePackage package);
  // Called before the first file of an update replaces anything: until
  // updateFinalResInfo the stored "resversion" reads AppVersion "_incomplete",
  // so a launch after a crash updates whatever version the servers announce
  // rather than trusting a tag for files that are half replaced.
  void markUnderway(ResourcePackage package);

 private:
  DownloadScheduler& scheduler_;
};

}  // namespace preflight
