/*
 * Turns the director's running scene and overlay into pixels, and those pixels into PNG files.
 * drawFrame() paints into the kept frame_, lets the text cache age, counts the frame, then offers
 * it to the series and the captures, so both see the finished picture. writeScenePng() runs the
 * same paint() into a framebuffer of its own, leaving the frame count and the captures alone.
 */
#include "engine/render/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/render/PngFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace preflight {

SoftwareRenderer::SoftwareRenderer(FileSystem& fs, Clock& clock, RenderOptions options)
    : fs_(fs), clock_(clock), options_(std::move(options)), text_(fs_, options_.defaultFontPath) {}

SoftwareRenderer::~SoftwareRenderer() = default;

void SoftwareRenderer::paint(Framebuffer& fb, Director& director, VideoWidgets videos) {
  const Size px = director.frameSize();
  // A frame size from a bad configuration must not make us allocate gigabytes.
  auto side = [](double v) {
    // Clamping comes before the cast because converting an out-of-range double to int is
    // undefined. A width of 1279.6 gives 1280, and -5 gives 0.
    return static_cast<int>(std::clamp(std::round(v), 0.0, double(kMaxImageSide)));
  };
  fb.resize(side(px.width), side(px.height));
  fb.clear(options_.clearColor);
  // Design units to pixels: scaled about the viewport's corner, y flipped
  // because the framebuffer's rows run top first.
  const Rect vp = director.viewport();
  // With a frame 720 high, vp.y 0 and a y scale of 2, design y 100 lands at row 720 - 200 = 520.
  const Affine designToPixels{director.scaleX(), -director.scaleY(), vp.x, fb.height() - vp.y};
  if (auto scene = director.runningScene())
    ScenePainter(fb, text_, options_.sampling, videos).paint(*scene, designToPixels);
  if (auto overlay = director.shownOverlay())
    ScenePainter(fb, text_, options_.sampling, videos).paint(*overlay, designToPixels);
}

void SoftwareRenderer::drawFrame(Director& director) {
  paint(frame_, director, VideoWidgets::Drawn);
  // Has to follow paint(): the text pictures used while painting are valid only until endFrame().
  text_.endFrame();
  // Counted before runCaptures(), so a capture for frame 1 is due during the first call.
  if (frames_++ == 0) firstFrameTime_ = clock_.now();
  if (series_) series_->offer(frame_, clock_.now());
  runCaptures(director);
}

bool SoftwareRenderer::writeScenePng(Director& director, const std::string& path, std::string& error) {
  Framebuffer scene;
  paint(scene, director, VideoWidgets::LeftOut);
  return writePngFile(path, scene.width(), scene.height(), scene.rgba().data(), error);
}

bool SoftwareRenderer::writePng(const std::string& path, std::string& error) const {
  if (frames_ == 0) {
    error = "no frame has been drawn yet";
    return false;
  }
  return writePngFile(path, frame_.width(), frame_.height(), frame_.rgba().data(), error);
}

void SoftwareRenderer::captureAfterFrame(std::string path, long frame) {
  // Frame 0 marks a timed capture, so anything below 1 is raised to 1.
  captures_.push_back({std::move(path), frame < 1 ? 1 : frame, -1});
}

void SoftwareRenderer::captureAtSeconds(std::string path, double seconds) {
  // Zero or negative seconds become 0, which is due at the first drawn frame.
  captures_.push_back({std::move(path), 0, seconds > 0 ? seconds : 0});
}

void SoftwareRenderer::runCaptures(Director& director) {
  if (captures_.empty()) return;
  const double elapsed = clock_.now() - firstFrameTime_;
  bool pending = false;
  for (auto& c : captures_) {
    if (c.done) continue;
    // Time is checked only when a frame is drawn: with frames at 2.4 and 2.6 seconds, a capture
    // for 2.5 is written at 2.6.
    const bool due = c.frame > 0 ? frames_ >= c.frame : elapsed >= c.seconds;
    if (!due) {
      pending = true;
      continue;
    }
    // Set before writing, so a failed capture is not tried again and does not hold up the end of
    // the run.
    c.done = true;
    std::string error;
    if (writePng(c.path, error)) {
      ++written_;
    } else {
      log::print("SoftwareRenderer: capture failed: " + error);
      captureErrors_.push_back(error);
    }
  }
  // Later frames come here again with nothing pending; hasEnded() keeps end() from being called
  // twice.
  if (!pending && endAfterCaptures_ && !director.hasEnded()) director.end();
}

}  // namespace preflight
