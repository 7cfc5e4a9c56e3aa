#pragma once
// Everything a test needs to run the real core: a virtual clock, the scripted
// and recording sim ports, and real files in a fresh temporary directory
// (writable directory and app package root below it), removed again on
// destruction. One per test; engine thread only.
#include <string>

#include "platform/Platform.h"
#include "platform/posix/PosixDirs.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimDiskSpace.h"
#include "platform/sim/SimHttpClient.h"
#include "platform/sim/SimKeyValueStore.h"
#include "platform/sim/SimNativeBridge.h"
#include "platform/sim/SimNetwork.h"
#include "platform/sim/SimScriptHost.h"
#include "platform/sim/SimSignatureVerifier.h"
#include "platform/sim/SimSystemInfo.h"

namespace preflight::sim {

class SimPlatform {
 public:
  SimPlatform();
  ~SimPlatform();
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  // The bundle of references the core takes; valid while this object lives.
  Platform platform();

  // The temporary directory, and the two directories below it; each ends with "/".
  const std::string& root() const { return root_; }
  const std::string& writableDir() const { return writable_; }
  const std::string& appRoot() const { return appRoot_; }
  // Writes a file below the app package root (parents made), for fixtures.
  void addAppFile(const std::string& relativePath, const std::string& content);

 private:
  std::string root_;
  std::string writable_;
  std::string appRoot_;
  std::string startCwd_;

 public:
  SimClock clock;
  SimSystemInfo system;
  PosixFileSystem fs;
  PosixDirs dirs;
  SimKeyValueStore store;
  SimHttpClient http;
  SimNetwork network;
  SimDevice device;
  SimNativeBridge bridge;
  SimScriptHost script;
  SimSignatureVerifier signatures;
  SimDiskSpace space;
};

}  // namespace preflight::sim
