// The hand-over: the code archives for the word size, the end of the opening
// video, then the game one frame later.
#include "launch/HandOver.h"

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

void HandOver::runRootScene() {
  if (inited_) return;
  Platform& platform = app_.ports();
  platform.device.setKeepScreenOn(false);
  inited_ = true;

  FileStore& store = app_.launcher_.updater().fileStore();
  for (const char* archive : archivesFor(app_.module_->wordSize)) {
    // Found through the search order, so a downloaded archive shadows the packaged one.
    if (store.exists(archive) && !platform.script.loadArchive(platform.fs.fullPathFor(archive)))
      archivesRefused_.push_back(archive);
  }

  std::weak_ptr<UpdateApp> weak = app_.weak_from_this();
  auto startGame = [weak] {
    if (auto self = weak.lock()) self->handOver_.startGame();
  };
  const std::shared_ptr<UpdateScene>& us = app_.us_;
  if (!us || !us->videoPlayer()) return app_.later(startGame);
  us->onVideoEnd = [weak, startGame] {
    if (auto self = weak.lock()) self->later(startGame);
  };
}

void HandOver::startGame() {
  ScriptHost& script = app_.ports().script;
  try {
    app_.launcher_.loadGameApp();
    GameApp game(script);
    game.run();
  } catch (const ScriptError& e) {
    // Still a script error of the loop's, so the scene stays; a program can
    // tell its user why the game is not there.
    gameStart_ = GameStart::Failed;
    gameStartError_ = script.traceback(e.what(), 1);
    throw;
  }
  if (gameStart_ == GameStart::NotYet) gameStart_ = GameStart::Started;
}

}  // namespace preflight
