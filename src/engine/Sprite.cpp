#include "engine/Sprite.h"

#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

namespace preflight {

std::shared_ptr<Sprite> Sprite::create(TextureCache& textures, const std::string& file) {
  return createWithTexture(textures.addImage(file));
}

std::shared_ptr<Sprite> Sprite::createWithTexture(std::shared_ptr<Texture> texture) {
  if (!texture) return nullptr;
  auto s = create();
  s->setTexture(std::move(texture));
  return s;
}

std::shared_ptr<Sprite> Sprite::createWithSpriteFrame(std::shared_ptr<SpriteFrame> frame) {
  if (!frame || !frame->texture) return nullptr;
  auto s = create();
  s->setSpriteFrame(std::move(frame));
  return s;
}

std::shared_ptr<Sprite> Sprite::createWithSpriteFrameName(SpriteFrameCache& frames, const std::string& name) {
  return createWithSpriteFrame(frames.spriteFrame(name));
}

void Sprite::setTexture(std::shared_ptr<Texture> texture) {
  if (!texture) return;
  setSpriteFrame(SpriteFrame::fromTexture(std::move(texture)));
}

void Sprite::setSpriteFrame(std::shared_ptr<SpriteFrame> frame) {
  if (!frame || !frame->texture) return;
  frame_ = std::move(frame);
  setContentSize(frame_->originalSize);
}

std::string Sprite::describe() const {
  if (!frame_) return "empty";
  std::string s = "texture=\"" + frame_->texture->name() + "\"";
  if (!frame_->name.empty()) s += " frame=\"" + frame_->name + "\"";
  return s;
}

}  // namespace preflight
