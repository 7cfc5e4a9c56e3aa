#pragma once
// A named region of a texture: one image of a sprite sheet.
#include <memory>
#include <string>

#include "engine/Texture.h"
#include "platform/Geometry.h"

namespace preflight {

struct SpriteFrame {
  std::string name;
  std::shared_ptr<Texture> texture;
  // The trimmed image in texture pixels, origin top-left. width and height are
  // the image's own; a rotated frame is stored turned a quarter clockwise, so it
  // covers height x width pixels of the texture.
  Rect rect;
  bool rotated = false;
  // Where the trimmed image's centre lies from the untrimmed image's centre.
  Vec2 offset;
  // The untrimmed size: a sprite showing the frame has this content size.
  Size originalSize;

  // A frame that covers a whole texture.
  static std::shared_ptr<SpriteFrame> fromTexture(std::shared_ptr<Texture> texture, std::string name = "") {
    auto f = std::make_shared<SpriteFrame>();
    f->name = std::move(name);
    f->rect = {0, 0, texture->size().width, texture->size().height};
    f->originalSize = texture->size();
    f->texture = std::move(texture);
    return f;
  }
};

}  // namespace preflight
