#pragma once
// Decoded images and the decoders behind the texture cache. Pure functions of
// their input bytes, so they suit a fuzz target as they are: each one either
// returns an image or sets `error` to a one-line reason and returns nullopt.
// Nothing in a damaged or hostile file can make them crash or read out of bounds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace preflight {

struct Image {
  int width = 0;
  int height = 0;
  std::string rgba;  // width * height * 4 bytes, rows top first, RGBA8888
};

// Refused above this many pixels on a side: no device texture is larger, and it
// bounds what a damaged header can make us allocate.
constexpr int kMaxImageSide = 16384;

// What a decoder makes: the pixels, or only the size. SizeOnly reads and
// checks everything up to the pixel data (signature, header, size, pixel
// format; for CCZ the whole zlib stream) and leaves rgba empty, so it refuses
// what Pixels refuses except damage inside a PNG's or JPEG's compressed data.
enum class ImageDecode { Pixels, SizeOnly };

std::optional<Image> decodePng(std::string_view bytes, std::string& error,
                               ImageDecode what = ImageDecode::Pixels);
std::optional<Image> decodeJpeg(std::string_view bytes, std::string& error,
                                ImageDecode what = ImageDecode::Pixels);
// A PVR v2 or v3 file with uncompressed RGBA8888, RGBA4444 or RGB565 pixels;
// the first mipmap level of the first surface.
std::optional<Image> decodePvr(std::string_view bytes, std::string& error,
                               ImageDecode what = ImageDecode::Pixels);
// A CCZ container: "CCZ!", then big-endian u16 compression type (0 = zlib),
// u16 version, u32 reserved, u32 uncompressed length, then one zlib stream.
std::optional<std::string> unwrapCcz(std::string_view bytes, std::string& error);
// Chooses the decoder by the leading bytes (PNG, JPEG, CCZ-wrapped PVR, PVR).
std::optional<Image> decodeImage(std::string_view bytes, std::string& error,
                                 ImageDecode what = ImageDecode::Pixels);

}  // namespace preflight
