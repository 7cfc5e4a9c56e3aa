#pragma once
// Draws the running scene into an RGBA framebuffer in memory, and writes it to
// PNG files: the offscreen backend, and the picture behind the window backend.
// Engine thread only.
//
// What a frame shows. The framebuffer has the director's frame size in pixels;
// the design area is mapped onto it by Director::viewport() and scaleX/scaleY,
// so under the no-border policy what overflows the frame is cut off. The tree
// is drawn in Node's drawing order (negative z-orders before their parent, the
// rest after, equal z-orders in the order of adding); a hidden node hides its
// subtree; each node is drawn with its displayed opacity (multiplied down from
// the root) and its colour as a tint. Node kinds:
//   Sprite           its frame (trimmed, offset and rotated frames included)
//   NineSliceSprite  its nine slices, each stretched into place
//   FillBar          its image at the bar's place, cut to filledRect()
//   LayerColor       a rectangle of its colour
//   Label            its text through SDL2_ttf (see TextRasterizer), at the
//                    font size times the pixels per unit, laid out so that the
//                    text's anchor point meets the label's: a label anchored
//                    on its right edge ends there whatever the text measures
//   VideoPlayer      its player's current picture, when the backend has one,
//                    over everything else (a native player's view lies over
//                    the game's): the whole frame when full screen, else the
//                    widget's box; fitted and centred on black when keeping
//                    the aspect ratio, else stretched
// Other nodes (scenes, plain nodes) draw nothing themselves. Without a running
// scene the frame is the clear colour. The director's overlay is drawn last,
// over the scene's videos too.
//
// PNG output. writePng() writes the last drawn frame on demand; writeScenePng()
// paints the scene as it stands, without its video widgets, and writes that. Captures write
// a frame by themselves: after the n-th drawn frame, or at the first frame
// drawn once the given seconds have passed since the first frame (by the
// clock). With endAfterCaptures on, the director ends when every capture has
// been written or has failed, so a program can run a scene, take its picture
// and stop. recordFrames() writes a numbered series of pictures as the run goes
// (see FrameSeries).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/FrameSeries.h"
#include "engine/render/Framebuffer.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScenePainter.h"
#include "engine/render/TextRasterizer.h"

namespace preflight {

class Clock;
class FileSystem;

struct RenderOptions {
  Sampling sampling = Sampling::Bilinear;
  Color4B clearColor{0, 0, 0, 255};
  std::string defaultFontPath = kDefaultFontPath;
};

class SoftwareRenderer : public Renderer {
 public:
  // Fonts are looked up through fs; the clock times the captures. Both must
  // outlive the renderer.
  SoftwareRenderer(FileSystem& fs, Clock& clock, RenderOptions options = {});
  ~SoftwareRenderer() override;

  void drawFrame(Director& director) override;
  const Framebuffer& framebuffer() const { return frame_; }
  long frames() const { return frames_; }

  // False with the reason in `error` before the first frame or when the file
  // cannot be written (see writePngFile).
  bool writePng(const std::string& path, std::string& error) const;
  // Paints the director's running scene and overlay now, the video widgets left
  // out (the scene a video plays over), and writes it; the drawn frame is left
  // as it is. False with the reason when the picture is empty or the file
  // cannot be written (see writePngFile).
  bool writeScenePng(Director& director, const std::string& path, std::string& error);

  // frame counts from 1.
  void captureAfterFrame(std::string path, long frame);
  void captureAtSeconds(std::string path, double seconds);
  void setEndAfterCaptures(bool on) { endAfterCaptures_ = on; }
  // A picture every `seconds` from the next drawn frame on, into dir.
  void recordFrames(std::string dir, double seconds) { series_.emplace(std::move(dir), seconds); }
  const FrameSeries* frameSeries() const { return series_ ? &*series_ : nullptr; }
  // Captures written and failed so far; a failure is also logged.
  int capturesWritten() const { return written_; }
  const std::vector<std::string>& captureErrors() const { return captureErrors_; }

 private:
  struct Capture {
    std::string path;
    long frame = 0;  // 0: timed
    double seconds = -1;
    bool done = false;
  };
  void runCaptures(Director& director);
  // The scene and overlay of the director into fb, at the director's frame size.
  void paint(Framebuffer& fb, Director& director, VideoWidgets videos);

  FileSystem& fs_;
  Clock& clock_;
  RenderOptions options_;
  Framebuffer frame_;
  TextRasterizer text_;
  long frames_ = 0;
  double firstFrameTime_ = 0;
  std::vector<Capture> captures_;
  std::optional<FrameSeries> series_;
  bool endAfterCaptures_ = false;
  int written_ = 0;
  std::vector<std::string> captureErrors_;
};

}  // namespace preflight
