/*
 * Requires the client module before calling its start function; exceptions pass to the caller.
 */
#include "launch/GameApp.h"

namespace preflight {

void GameApp::run() {
  script_.require(kGameClientModule);
  script_.call(kGameClientModule, kGameStartFunction);
}

}  // namespace preflight
