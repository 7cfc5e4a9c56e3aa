/*
 * Encodes a Canvas to PNG with libpng or to JPEG with libjpeg. Both writers open the target file
 * first, take the whole picture as 8-bit RGBA from rgba8(), and feed it to the library row by row
 * from the top. PNG keeps the alpha channel, while JPEG has none and drops it without blending.
 */
#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <memory>
#include <stdexcept>

#include "Canvas.h"

namespace preflight::examples {

namespace {

// Lets File close its stream on every way out of a writer, exceptions included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForWriting(const std::string& path) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot write " + path);
  return f;
}

}  // namespace

void writePng(const Canvas& c, const std::string& path) {
  File f = openForWriting(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed on " + path);
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.width()), static_cast<png_uint_32>(c.height()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> data = c.rgba8();
  // A row takes width * 4 bytes, so in a canvas 2 pixels wide row 1 starts at byte 8.
  for (int y = 0; y < c.height(); ++y)
    png_write_row(png, data.data() + static_cast<std::size_t>(y) * c.width() * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void writeJpeg(const Canvas& c, const std::string& path, int quality) {
  File f = openForWriting(path);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = static_cast<JDIMENSION>(c.width());
  cinfo.image_height = static_cast<JDIMENSION>(c.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before. They also reset the quantisation
  // tables, so the quality has to come after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> rgbaRows = c.rgba8();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width()) * 3);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* src = rgbaRows.data() + static_cast<std::size_t>(cinfo.next_scanline) * c.width() * 4;
    // Packs 4-byte pixels into 3: pixel 1 is read from bytes 4 to 6 and lands in bytes 3 to 5, and
    // its alpha in byte 7 is skipped.
    for (int x = 0; x < c.width(); ++x)
      for (int k = 0; k < 3; ++k) row[static_cast<std::size_t>(x * 3 + k)] = src[x * 4 + k];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Writes out what the encoder still buffers, so it must run while f is open.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

}  // namespace preflight::examples
