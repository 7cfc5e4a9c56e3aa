#pragma once
// A drawing backend. The main loop calls pollInput once per turn and drawFrame
// when a frame is due, on the engine thread.
namespace preflight {

class Director;
class Engine;

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Delivers window input: touches through Engine::dispatchTouches, a closed
  // window through Director::end. Headless backends have none.
  virtual void pollInput(Engine&) {}
  // Draws the director's running scene (nothing when there is none).
  virtual void drawFrame(Director& director) = 0;
};

}  // namespace preflight
