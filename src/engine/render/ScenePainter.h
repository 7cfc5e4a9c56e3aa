#pragma once
// The tree walk of the software renderer: puts each node kind into a
// framebuffer (see SoftwareRenderer.h for what each kind shows). Engine thread
// only; one painter per frame.
#include <vector>

#include "engine/render/Framebuffer.h"
#include "platform/Geometry.h"

namespace preflight {

class FillBar;
class Label;
class LayerColor;
class NineSliceSprite;
class Node;
class Sprite;
class TextRasterizer;
class VideoPlayer;

// Whether a painting shows the video widgets' pictures (over the rest, as a
// native player's view lies over the game's) or leaves them out, showing the
// scene beneath.
enum class VideoWidgets { Drawn, LeftOut };

class ScenePainter {
 public:
  ScenePainter(Framebuffer& target, TextRasterizer& text, Sampling sampling,
               VideoWidgets videos = VideoWidgets::Drawn)
      : fb_(target), text_(text), sampling_(sampling), videoWidgets_(videos) {}

  // rootToPixels maps the root's units to framebuffer pixels (y downwards).
  void paint(const Node& root, const Affine& rootToPixels);

 private:
  void walk(const Node& node, const Affine& parentToPixels, double parentOpacity);
  // The node's own content in its units; opacity 0..1.
  void drawContent(const Node& node, const Affine& t, double opacity, PixelRect clip);
  void drawSprite(const Sprite& s, const Affine& t, double opacity, PixelRect clip);
  void drawNineSlice(const NineSliceSprite& s, const Affine& t, double opacity, PixelRect clip);
  void drawFillBar(const FillBar& bar, const Affine& t, double opacity, PixelRect clip);
  void drawLabel(const Label& label, const Affine& t, double opacity, PixelRect clip);
  void drawVideo(const VideoPlayer& video, const Affine& t, double opacity);
  Paint paintFor(const Node& node, double opacity) const;

  Framebuffer& fb_;
  TextRasterizer& text_;
  Sampling sampling_;
  VideoWidgets videoWidgets_;
  // Video widgets met on the walk, drawn after it.
  struct Video {
    const VideoPlayer* node;
    Affine t;
    double opacity;
  };
  std::vector<Video> videos_;
};

}  // namespace preflight
