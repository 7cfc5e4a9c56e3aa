// The hand-over: the code archives for the word size, the end of the opening
// video, then the game one frame later.
#include <array>

#include "launch/GameApp.h"
#include "launch/UpdateApp.h"
#include "scene/UpdateScene.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

// Framework first, game second. A 64-bit process never falls back to the
// 32-bit archives.
std::array<const char*, 2> archivesFor(int wordSize) {
  if (wordSize == 64) return {"framework64.zip", "game64.zip"};
  return {"framework.zip", "game.zip"};
}

}  // namespace

void UpdateApp::runRootScene() {
  if (inited) return;
  Platform& platform = ports();
  platform.device.setKeepScreenOn(false);
  inited = true;

  FileStore& store = launcher_.updater().fileStore();
  for (const char* archive : archivesFor(module_->wordSize)) {
    // Found through the search order, so a downloaded archive shadows the packaged one.
    if (store.exists(archive)) platform.script.loadArchive(platform.fs.fullPathFor(archive));
  }

  if (!us || !us->videoPlayer) return later(&UpdateApp::startGame);
  std::weak_ptr<UpdateApp> weak = weak_from_this();
  us->onVideoEnd = [weak] {
    if (auto self = weak.lock()) self->later(&UpdateApp::startGame);
  };
}

void UpdateApp::startGame() {
  launcher_.loadGameApp();
  GameApp game(ports().script);
  game.run();
}

}  // namespace preflight
