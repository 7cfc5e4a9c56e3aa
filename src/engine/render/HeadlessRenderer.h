#pragma once
// A renderer that draws nothing: it counts frames and can describe what it
// would draw. For tests and dry runs.
#include <string>

#include "engine/render/Renderer.h"

namespace preflight {

class HeadlessRenderer : public Renderer {
 public:
  void drawFrame(Director& director) override;
  long frames() const { return frames_; }
  // The tree of the last drawn frame (dumpTree form); "" before the first or
  // when no scene ran. Kept only while recording is on, since it costs a walk.
  void setRecording(bool on) { recording_ = on; }
  const std::string& lastFrame() const { return last_; }

 private:
  long frames_ = 0;
  bool recording_ = false;
  std::string last_;
};

}  // namespace preflight
