#pragma once
// The hand-over of a launch controller to the game: the code archives for the
// word size, the end of the opening video, then the game one frame later.
// Only the first runRootScene of a controller acts. Engine thread only; owned
// by its UpdateApp.
#include <string>
#include <vector>

namespace preflight {

class UpdateApp;

class HandOver {
 public:
  explicit HandOver(UpdateApp& app) : app_(app) {}

  void runRootScene();
  // True once runRootScene has run: the game is taking over.
  bool inited() const { return inited_; }

  // How the start of the game went, for the program around the launch; the
  // loop goes on either way (a failure is a script error of the loop's).
  enum class GameStart { NotYet, Started, Failed };
  GameStart gameStart() const { return gameStart_; }
  // The error and its stack, once Failed.
  const std::string& gameStartError() const { return gameStartError_; }
  // Code archives that were found but did not load.
  const std::vector<std::string>& archivesRefused() const { return archivesRefused_; }

 private:
  void startGame();

  UpdateApp& app_;
  bool inited_ = false;
  GameStart gameStart_ = GameStart::NotYet;
  std::string gameStartError_;
  std::vector<std::string> archivesRefused_;
};

}  // namespace preflight
