#include "engine/Texture.h"

#include "platform/Log.h"

namespace preflight {

const std::string& Texture::pixels() const {
  if (decoded()) return image_.rgba;
  std::string error;
  auto image = decodeImage(encoded_, error);
  if (image) {
    image_.rgba = std::move(image->rgba);
  } else {
    log::print("Texture: \"" + fullPath_ + "\" cannot be drawn: " + error);
    image_.rgba.assign(static_cast<std::size_t>(image_.width) * image_.height * 4, '\0');
  }
  encoded_.clear();
  encoded_.shrink_to_fit();
  return image_.rgba;
}

}  // namespace preflight
