#pragma once
// A decoded image that sprites draw from. Immutable once made.
#include <memory>
#include <string>

#include "engine/Image.h"
#include "platform/Geometry.h"

namespace preflight {

class Texture {
 public:
  Texture(std::string name, std::string fullPath, Image image)
      : name_(std::move(name)), fullPath_(std::move(fullPath)), image_(std::move(image)) {}
  // The name it was first asked for by, and the file it came from.
  const std::string& name() const { return name_; }
  const std::string& fullPath() const { return fullPath_; }
  int width() const { return image_.width; }
  int height() const { return image_.height; }
  Size size() const { return {static_cast<double>(image_.width), static_cast<double>(image_.height)}; }
  // RGBA8888, rows top first.
  const std::string& pixels() const { return image_.rgba; }
  std::size_t bytes() const { return image_.rgba.size(); }

 private:
  std::string name_;
  std::string fullPath_;
  Image image_;
};

}  // namespace preflight
