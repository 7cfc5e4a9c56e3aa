#pragma once
// The desktop platform: every port backed by the real thing (POSIX files, curl,
// SQLite, the terminal, Lua), built once at start-up from the command line's
// choices. Engine thread only.
//
// The app package lives in packageDir: its files under packageDir + "res/",
// and relative search entries ("res/", "cached_res/") resolve against
// packageDir. The writable directory holds the download root, the key-value
// store ("preflight.sqlite") and the device identifiers.
//
// Dialogs answer, and the opening video plays, on the engine's loop: call
// attach(engine) before the first alert can come up or the video can start.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/desktop/CurlHttpClient.h"
#include "platform/desktop/DesktopNativeBridge.h"
#include "platform/desktop/DesktopNetwork.h"
#include "platform/desktop/FlusherThread.h"
#include "platform/desktop/LazyVideoBackend.h"
#include "platform/desktop/LuaScriptHost.h"
#include "platform/desktop/OpenSslSignatureVerifier.h"
#include "platform/desktop/SqliteKeyValueStore.h"
#include "platform/desktop/TerminalDevice.h"
#include "platform/posix/HostSystemInfo.h"
#include "platform/posix/PosixDirs.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/StatvfsDiskSpace.h"
#include "platform/posix/SystemClock.h"

namespace preflight {

class Engine;

struct DesktopOptions {
  std::string packageDir;   // ends with "/"
  std::string writableDir;  // ends with "/"; made when missing
  TargetPlatform target = TargetPlatform::Linux;
  NetworkOverride network = NetworkOverride::None;
  std::vector<std::string> answers;  // the dialog answer policy
  bool useTerminal = true;           // false: dialogs only through the policy
  // How the opening video plays: decoded pictures (for a window or a
  // screenshot) or only its timing (headless).
  AvMovie::Mode video = AvMovie::Mode::TimeOnly;
};

class DesktopPlatform {
 public:
  // Throws std::runtime_error with a clear message when the writable directory
  // cannot be made or the key-value store cannot be opened.
  explicit DesktopPlatform(const DesktopOptions& options);
  ~DesktopPlatform();
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  Platform platform();
  // Lets dialogs and their callbacks run on the engine's loop.
  void attach(Engine& engine);

  SystemClock clock;
  HostSystemInfo system;
  PosixFileSystem fs;
  PosixDirs dirs;
  SqliteKeyValueStore store;
  CurlHttpClient http;
  DesktopNetwork network;
  LuaScriptHost script;
  DesktopNativeBridge bridge;
  LazyVideoBackend video;
  OpenSslSignatureVerifier signatures;
  StatvfsDiskSpace space;
  FlusherThread flusher;
  std::unique_ptr<TerminalDevice> device;

 private:
  Engine* engine_ = nullptr;
};

}  // namespace preflight
