#pragma once
// The splash sequence of the loading scene: the images of SPLASHIMAGES (or
// the node SPLASHVIEW makes) over a white layer, each for 2.5 s or until a
// tap, and the end of the sequence, which starts the opening video and calls
// the scene's onSplashEnd 0.2 s later, once. Engine thread only; owned by its
// UpdateScene.
#include <memory>

#include "engine/EventDispatcher.h"
#include "engine/LayerColor.h"
#include "engine/Node.h"

namespace preflight {

class UpdateScene;

class Splash {
 public:
  explicit Splash(UpdateScene& scene) : scene_(scene) {}

  // A tap that ends the image on show when the finger lifts.
  void setEventListener();
  // The next image, or the end of the sequence when there is none.
  void showSplash();

  const std::shared_ptr<Node>& splash() const { return splash_; }          // the node on show
  const std::shared_ptr<LayerColor>& bglayer() const { return bglayer_; }  // the white layer behind it

 private:
  std::shared_ptr<Node> nextSplashNode();
  void endSplash();

  UpdateScene& scene_;
  std::shared_ptr<Node> splash_;
  std::shared_ptr<LayerColor> bglayer_;
  ListenerId touchListener_ = 0;
  bool splashEnded_ = false;  // the end of the sequence ran with onSplashEnd set
};

}  // namespace preflight
