/*
 * PNG and JPEG images go through real encoders, while PVR and CCZ headers are written field by
 * field, little-endian for PVR and big-endian for CCZ. Each builder returns a whole file as a
 * string, so a PVR can be passed straight to ccz as its payload.
 */
#pragma once
// Image files made in memory for the decoder and cache tests.
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/Compression.h"
#include "engine/render/PngFile.h"

namespace preflight::test {

// Only a pointer reaches the encoder, so rgba must hold w * h * 4 bytes, 16 for a 2 by 2 image.
inline std::string pngBytes(int w, int h, const std::string& rgba) {
  std::string png, error;
  encodePng(w, h, reinterpret_cast<const std::uint8_t*>(rgba.data()), png, error);
  return png;
}

// A solid-colour JPEG.
inline std::string jpegBytes(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the colour space set above and would overwrite a quality chosen
  // earlier.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::string row;
  for (int x = 0; x < w; ++x) row += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  while (c.next_scanline < c.image_height) {
    JSAMPROW p = reinterpret_cast<JSAMPROW>(row.data());
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  // The buffer and its size are final only after jpeg_finish_compress. The library leaves freeing
  // it to the caller.
  std::string out(reinterpret_cast<char*>(mem), size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

inline void putLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xff);
}
inline void putBe(std::string& s, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xff);
}

// PVR v2: 52-byte header, format code in the low byte of the flags.
inline std::string pvrV2(std::uint32_t w, std::uint32_t h, std::uint32_t format, const std::string& pixels) {
  // Thirteen fields of four bytes make the 52-byte header, with height before width.
  std::string s;
  for (std::uint32_t v : {52u, h, w, 0u, format, static_cast<std::uint32_t>(pixels.size()), 32u, 0u, 0u, 0u,
                          0u, 0x21525650u, 1u})
    putLe32(s, v);
  return s + pixels;
}

// PVR v3: channel names and bits as the 64-bit pixel format; `meta` bytes of metadata.
inline std::string pvrV3(std::uint32_t w, std::uint32_t h, std::uint32_t channels, std::uint32_t bits,
                         const std::string& pixels, std::uint32_t meta = 0) {
  std::string s;
  for (std::uint32_t v : {0x03525650u, 0u, channels, bits, 0u, 0u, h, w, 1u, 1u, 1u, 1u, meta}) putLe32(s, v);
  return s + std::string(meta, 'm') + pixels;
}

constexpr std::uint32_t kRgba = 'r' | 'g' << 8 | 'b' << 16 | 'a' << 24;
constexpr std::uint32_t kRgb = 'r' | 'g' << 8 | 'b' << 16;

// A negative declared size means the payload's real size. Another value goes into the header as
// given: declaring 10 for a 4-byte payload makes the two disagree.
inline std::string ccz(const std::string& payload, std::uint16_t type = 0, std::int64_t declared = -1) {
  std::string s = "CCZ!";
  putBe(s, type, 2);
  putBe(s, 2, 2);
  putBe(s, 0, 4);
  putBe(s, static_cast<std::uint32_t>(declared < 0 ? payload.size() : declared), 4);
  return s + deflateWhole(payload);
}

}  // namespace preflight::test
