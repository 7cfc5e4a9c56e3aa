/*
 * Counts each frame and, while recording is on, replaces the kept text with the running scene's
 * tree dump.
 */
#include "engine/render/HeadlessRenderer.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/render/TreeDump.h"

namespace preflight {

void HeadlessRenderer::drawFrame(Director& director) {
  ++frames_;
  if (!recording_) return;
  auto scene = director.runningScene();
  last_ = scene ? dumpTree(*scene) : std::string();
}

}  // namespace preflight
