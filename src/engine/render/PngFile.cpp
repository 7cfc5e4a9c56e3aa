/*
 * Encodes a picture in memory with libpng's simplified API and puts the finished bytes on disk in
 * one go. writePngFile runs encodePng first, so a picture that cannot be encoded never touches the
 * file system. Each failure ends the call with its own message in error.
 */
#include "engine/render/PngFile.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <utility>

namespace preflight {

bool encodePng(int width, int height, const std::uint8_t* rgba, std::string& png, std::string& error) {
  if (width <= 0 || height <= 0 || !rgba) {
    error = "PNG: nothing to write (" + std::to_string(width) + "x" + std::to_string(height) + ")";
    return false;
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Given a null buffer, libpng only reports in size how many bytes the PNG needs; the second call
  // fills a buffer of that length.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba, 0, nullptr)) {
    error = std::string("PNG: ") + img.message;
    return false;
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, rgba, 0, nullptr)) {
    error = std::string("PNG: ") + img.message;
    return false;
  }
  bytes.resize(size);
  png = std::move(bytes);
  return true;
}

bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba,
                  std::string& error) {
  std::string bytes;
  if (!encodePng(width, height, rgba, bytes, error)) return false;

  // The pid keeps two processes writing the same picture off each other's temporary file.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so a write that fails late, as on a full disk, still shows in
    // the test below.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      error = "PNG: cannot write \"" + path + "\"";
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    error = "PNG: cannot move the picture into \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace preflight
