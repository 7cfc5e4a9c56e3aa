#include "engine/TextureCache.h"

#include <cstdio>

#include "platform/Log.h"

namespace preflight {

std::shared_ptr<Texture> TextureCache::addImage(const std::string& name) {
  std::string full = fs_.fullPathFor(name);
  if (full.empty()) {
    log::print("TextureCache: \"" + name + "\" not found");
    return nullptr;
  }
  if (auto it = textures_.find(full); it != textures_.end()) return it->second;
  auto bytes = fs_.readFile(full);
  if (!bytes) {
    log::print("TextureCache: \"" + full + "\" cannot be read");
    return nullptr;
  }
  std::string error;
  auto image = decodeImage(*bytes, error, decode_);
  if (!image) {
    log::print("TextureCache: \"" + full + "\" refused: " + error);
    return nullptr;
  }
  auto texture = decode_ == ImageDecode::SizeOnly
                     ? std::make_shared<Texture>(name, full, std::move(*image), std::move(*bytes))
                     : std::make_shared<Texture>(name, full, std::move(*image));
  textures_.emplace(full, texture);
  return texture;
}

std::shared_ptr<Texture> TextureCache::textureForKey(const std::string& name) const {
  auto it = textures_.find(name);
  if (it == textures_.end()) it = textures_.find(fs_.fullPathFor(name));
  return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(const std::string& name) {
  if (textures_.erase(name)) return;
  textures_.erase(fs_.fullPathFor(name));
}

void TextureCache::removeUnusedTextures() {
  std::erase_if(textures_, [](const auto& kv) { return kv.second.use_count() == 1; });
}

std::size_t TextureCache::totalBytes() const {
  std::size_t total = 0;
  for (auto& [path, t] : textures_) total += t->bytes();
  return total;
}

std::string TextureCache::cachedTextureInfo() const {
  std::string out;
  char buf[128];
  for (auto& [path, t] : textures_) {
    std::snprintf(buf, sizeof buf, " %dx%d uses=%ld %zu KB%s\n", t->width(), t->height(), t.use_count() - 1,
                  (t->bytes() + 1023) / 1024, t->decoded() ? "" : ", not decoded");
    out += "\"" + path + "\"" + buf;
  }
  std::snprintf(buf, sizeof buf, "%zu textures, %zu KB\n", textures_.size(), (totalBytes() + 1023) / 1024);
  return out + buf;
}

}  // namespace preflight
