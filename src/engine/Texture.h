#pragma once
// A decoded image that sprites draw from. Immutable once made, but for a
// deferred texture's pixels, decoded when first asked for (engine thread only).
#include <memory>
#include <string>

#include "engine/Image.h"
#include "platform/Geometry.h"

namespace preflight {

class Texture {
 public:
  Texture(std::string name, std::string fullPath, Image image)
      : name_(std::move(name)), fullPath_(std::move(fullPath)), image_(std::move(image)) {}
  // A deferred texture: `size` holds only the width and height, and the pixels
  // are decoded from `encoded`, the file's bytes, when something draws them.
  Texture(std::string name, std::string fullPath, Image size, std::string encoded)
      : name_(std::move(name)),
        fullPath_(std::move(fullPath)),
        image_(std::move(size)),
        encoded_(std::move(encoded)) {}
  // The name it was first asked for by, and the file it came from.
  const std::string& name() const { return name_; }
  const std::string& fullPath() const { return fullPath_; }
  int width() const { return image_.width; }
  int height() const { return image_.height; }
  Size size() const { return {static_cast<double>(image_.width), static_cast<double>(image_.height)}; }
  // RGBA8888, rows top first. A deferred texture whose file turns out damaged
  // past its header is transparent (and says so in the log once).
  const std::string& pixels() const;
  // Whether the pixels are in memory (always, but for a deferred texture not yet drawn).
  bool decoded() const { return encoded_.empty(); }
  // The memory it holds: its pixels, or a deferred texture's encoded file.
  std::size_t bytes() const { return decoded() ? image_.rgba.size() : encoded_.size(); }

 private:
  std::string name_;
  std::string fullPath_;
  mutable Image image_;
  mutable std::string encoded_;  // empty once decoded
};

}  // namespace preflight
