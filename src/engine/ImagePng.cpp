/*
 * Decodes a PNG to RGBA, or reads only its size, with libpng's simplified API: begin reads the
 * header, finish reads the pixels.
 */
#include <png.h>

#include "engine/Image.h"

namespace preflight {

std::optional<Image> decodePng(std::string_view bytes, std::string& error, ImageDecode what) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // The simplified API reports failures through its own jump; no setjmp here.
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    error = std::string("PNG: ") + img.message;
    return std::nullopt;
  }
  // Runs before the buffer is sized, so a damaged header cannot cause a huge allocation.
  if (img.width == 0 || img.height == 0 || img.width > kMaxImageSide || img.height > kMaxImageSide) {
    png_image_free(&img);
    error = "PNG: size " + std::to_string(img.width) + "x" + std::to_string(img.height) + " refused";
    return std::nullopt;
  }
  Image out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  if (what == ImageDecode::SizeOnly) {
    png_image_free(&img);
    return out;
  }
  // Set before PNG_IMAGE_SIZE, which depends on it: 2x3 pixels need 24 bytes.
  img.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows, top first.
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    error = std::string("PNG: ") + img.message;
    png_image_free(&img);
    return std::nullopt;
  }
  return out;
}

}  // namespace preflight
