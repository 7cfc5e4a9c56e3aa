#pragma once
// A node that shows a texture or a sprite frame. Anchor (0.5, 0.5); its content
// size is the texture's size, or the frame's untrimmed size. An empty sprite
// shows nothing and has no size until it is given a frame (an animation can).
#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/SpriteFrame.h"

namespace preflight {

class SpriteFrameCache;
class TextureCache;

class Sprite : public Node {
 public:
  static std::shared_ptr<Sprite> create() { return std::make_shared<Sprite>(); }
  // nullptr when the image cannot be loaded (the cache logs why).
  static std::shared_ptr<Sprite> create(TextureCache& textures, const std::string& file);
  // nullptr for a null texture or frame, or a frame name the cache lacks.
  static std::shared_ptr<Sprite> createWithTexture(std::shared_ptr<Texture> texture);
  static std::shared_ptr<Sprite> createWithSpriteFrame(std::shared_ptr<SpriteFrame> frame);
  static std::shared_ptr<Sprite> createWithSpriteFrameName(SpriteFrameCache& frames, const std::string& name);

  Sprite() { setDefaultAnchor({0.5, 0.5}); }
  // The whole texture; the content size becomes the texture's.
  void setTexture(std::shared_ptr<Texture> texture);
  // The content size becomes the frame's untrimmed size.
  void setSpriteFrame(std::shared_ptr<SpriteFrame> frame);
  const std::shared_ptr<SpriteFrame>& spriteFrame() const { return frame_; }
  std::shared_ptr<Texture> texture() const { return frame_ ? frame_->texture : nullptr; }

  const char* kindName() const override { return "Sprite"; }
  std::string describe() const override;

 private:
  std::shared_ptr<SpriteFrame> frame_;
};

}  // namespace preflight
