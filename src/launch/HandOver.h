#pragma once
// The hand-over of a launch controller to the game: the code archives for the
// word size, the end of the opening video, then the game one frame later.
// Only the first runRootScene of a controller acts. Engine thread only; owned
// by its UpdateApp.
namespace preflight {

class UpdateApp;

class HandOver {
 public:
  explicit HandOver(UpdateApp& app) : app_(app) {}

  void runRootScene();
  // True once runRootScene has run: the game is taking over.
  bool inited() const { return inited_; }

 private:
  void startGame();

  UpdateApp& app_;
  bool inited_ = false;
};

}  // namespace preflight
