#pragma once
// The bootstrap class `GameApp`, which starts the game. Loading its module
// (Launcher::loadGameApp) first loads the framework layer's init modules;
// run() then loads the game's entry module `GameClient` from the code
// archives and calls its `start`, once, with no arguments. Engine thread only.
#include "platform/ScriptHost.h"

namespace preflight {

inline constexpr const char* kGameClientModule = "GameClient";
inline constexpr const char* kGameStartFunction = "start";

class GameApp {
 public:
  // `new`: does nothing beyond keeping the host.
  explicit GameApp(ScriptHost& script) : script_(script) {}
  // Throws ScriptError when GameClient cannot be loaded or has no start.
  void run();

 private:
  ScriptHost& script_;
};

}  // namespace preflight
