#pragma once
// One reference per port, chosen once at start-up and passed down explicitly.
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Dirs.h"
#include "platform/DiskSpace.h"
#include "platform/FileFlusher.h"
#include "platform/FileSystem.h"
#include "platform/HttpClient.h"
#include "platform/KeyValueStore.h"
#include "platform/NativeBridge.h"
#include "platform/Network.h"
#include "platform/ScriptHost.h"
#include "platform/SignatureVerifier.h"
#include "platform/SystemInfo.h"

namespace preflight {

class VideoBackend;  // platform/VideoBackend.h; null when the platform has no player

struct Platform {
  Clock& clock;
  SystemInfo& system;
  FileSystem& fs;
  Dirs& dirs;
  KeyValueStore& store;
  HttpClient& http;
  Network& network;
  Device& device;
  NativeBridge& bridge;
  ScriptHost& script;
  VideoBackend* video = nullptr;
  // Null where the platform cannot check signatures: a build that asks for
  // signed documents (PUBLICKEYS) then refuses every document.
  const SignatureVerifier* signatures = nullptr;
  // Syncs saved files off the engine thread; null where saves sync themselves.
  FileFlusher* flusher = nullptr;
  // Null where the platform cannot tell free space: the space check is skipped.
  DiskSpace* space = nullptr;
};

}  // namespace preflight
