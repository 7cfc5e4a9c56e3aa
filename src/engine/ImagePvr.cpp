/*
 * Reads uncompressed PVR files, unwraps CCZ containers and picks a decoder by an image's leading
 * bytes. The PVR path checks the fixed header in decodePvrOf, lets decodeV2 or decodeV3 find the
 * pixel format and offset, and ends in convert, which checks size and length and expands to
 * RGBA8888. The view of the bytes and the file's length travel separately, so a size can be read
 * from the header alone while the length checks still use the full length.
 */
#include <algorithm>
#include <cstring>

#include "codec/Compression.h"
#include "engine/Image.h"

namespace preflight {
namespace {

enum class PixelKind { Rgba8888, Rgba4444, Rgb565 };

// The caller must make sure four bytes exist at the offset. Going through unsigned char keeps
// bytes above 0x7f from being sign-extended into the higher bits.
std::uint32_t le32(std::string_view b, std::size_t at) {
  auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}
// The CCZ header stores its numbers big-endian, unlike the PVR header inside it.
std::uint32_t be32(std::string_view b, std::size_t at) {
  auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}
std::uint16_t be16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) << 8 |
                                    static_cast<unsigned char>(b[at + 1]));
}

int bytesPerPixel(PixelKind k) { return k == PixelKind::Rgba8888 ? 4 : 2; }

std::string_view kindName(PixelKind k) {
  switch (k) {
    case PixelKind::Rgba8888:
      return "RGBA8888";
    case PixelKind::Rgba4444:
      return "RGBA4444";
    case PixelKind::Rgb565:
      return "RGB565";
  }
  return "";
}

// Expands n bits to 8 so that the full value maps to 255.
unsigned char expand(unsigned v, int bits) {
  // Rounds down: the 4-bit value 8 becomes 8 * 255 / 15 = 136, the 5-bit value 16 becomes 131.
  return static_cast<unsigned char>(v * 255 / ((1u << bits) - 1));
}

// data: the pixels, from the offset past the header to the end of the file,
// which is `available` bytes long (when only the size is read, data may hold
// fewer: none of it is read then).
std::optional<Image> convert(std::string_view data, std::size_t available, std::uint32_t w, std::uint32_t h,
                             PixelKind kind, std::string& error, ImageDecode what) {
  // Must come before the products below: with both sides at most 16384, the largest need is 2^30
  // bytes, which cannot overflow.
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) {
    error = "PVR: size " + std::to_string(w) + "x" + std::to_string(h) + " refused";
    return std::nullopt;
  }
  std::size_t pixels = std::size_t{w} * h;
  std::size_t need = pixels * bytesPerPixel(kind);
  // Extra bytes are accepted and ignored, which is how further mipmap levels after the first are
  // skipped.
  if (available < need) {
    error = "PVR: pixel data cut short (" + std::to_string(available) + " of " + std::to_string(need) +
            " bytes for " + std::string(kindName(kind)) + ")";
    return std::nullopt;
  }
  Image out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  // Has to return before data is touched, since the view may end with the header.
  if (what == ImageDecode::SizeOnly) return out;
  out.rgba.resize(pixels * 4);
  auto* dst = reinterpret_cast<unsigned char*>(out.rgba.data());
  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  if (kind == PixelKind::Rgba8888) {
    // The file already stores the bytes as red, green, blue, alpha, so they are copied as they
    // are.
    std::memcpy(dst, src, need);
    return out;
  }
  for (std::size_t i = 0; i < pixels; ++i, dst += 4) {
    // Each pixel is a little-endian 16-bit value with red in the top bits. As RGBA4444, 0xF08C
    // gives 255, 0, 136, 204; as RGB565, 0xF81F gives 255, 0, 255 and full alpha.
    unsigned v = src[2 * i] | src[2 * i + 1] << 8;
    if (kind == PixelKind::Rgba4444) {
      dst[0] = expand(v >> 12 & 0xf, 4);
      dst[1] = expand(v >> 8 & 0xf, 4);
      dst[2] = expand(v >> 4 & 0xf, 4);
      dst[3] = expand(v & 0xf, 4);
    } else {
      dst[0] = expand(v >> 11 & 0x1f, 5);
      dst[1] = expand(v >> 5 & 0x3f, 6);
      dst[2] = expand(v & 0x1f, 5);
      dst[3] = 255;
    }
  }
  return out;
}

constexpr std::size_t kHeaderBytes = 52;
constexpr std::uint32_t kV2Tag = 0x21525650;    // "PVR!" at offset 44
constexpr std::uint32_t kV3Magic = 0x03525650;  // "PVR\3"

// b: the file, or with SizeOnly at least its 52-byte header; fileSize: the
// file's whole length.
std::optional<Image> decodeV2(std::string_view b, std::size_t fileSize, std::string& error,
                              ImageDecode what) {
  std::uint32_t headerLength = le32(b, 0);
  std::uint32_t h = le32(b, 4), w = le32(b, 8), flags = le32(b, 16);
  // The upper bound keeps fileSize - headerLength below from wrapping around.
  if (headerLength < kHeaderBytes || headerLength > fileSize) {
    error = "PVR: bad v2 header length";
    return std::nullopt;
  }
  PixelKind kind;
  // Only the low byte of the flags holds the pixel format; the other bits are ignored.
  switch (flags & 0xff) {
    case 0x10:
      kind = PixelKind::Rgba4444;
      break;
    case 0x12:
      kind = PixelKind::Rgba8888;
      break;
    case 0x13:
      kind = PixelKind::Rgb565;
      break;
    default:
      error = "PVR: v2 pixel format " + std::to_string(flags & 0xff) +
              " not supported (only RGBA8888, RGBA4444, RGB565)";
      return std::nullopt;
  }
  // substr throws when its start lies past the end, which a header longer than 52 bytes would
  // cause when b holds the first 52 alone.
  return convert(b.substr(std::min<std::size_t>(headerLength, b.size())), fileSize - headerLength, w, h, kind,
                 error, what);
}

std::optional<Image> decodeV3(std::string_view b, std::size_t fileSize, std::string& error,
                              ImageDecode what) {
  std::uint32_t formatLow = le32(b, 8), formatHigh = le32(b, 12);
  std::uint32_t h = le32(b, 24), w = le32(b, 28), depth = le32(b, 32), metaSize = le32(b, 48);
  // The low word names the channels in order ("rgba"), the high word their bits.
  constexpr std::uint32_t rgba = 'r' | 'g' << 8 | 'b' << 16 | 'a' << 24;
  constexpr std::uint32_t rgb = 'r' | 'g' << 8 | 'b' << 16;
  PixelKind kind;
  // The bit counts follow the channel order from the low byte up, so 0x00050605 reads as 5, 6, 5
  // for red, green and blue.
  if (formatLow == rgba && formatHigh == 0x08080808) {
    kind = PixelKind::Rgba8888;
  } else if (formatLow == rgba && formatHigh == 0x04040404) {
    kind = PixelKind::Rgba4444;
  } else if (formatLow == rgb && formatHigh == 0x00050605) {
    kind = PixelKind::Rgb565;
  } else {
    // A zero high word marks a compressed format, whose number is then the low word.
    error = formatHigh == 0
                ? "PVR: compressed v3 pixel format " + std::to_string(formatLow) + " not supported"
                : "PVR: v3 pixel format not supported (only RGBA8888, RGBA4444, RGB565)";
    return std::nullopt;
  }
  // Depths 0 and 1 both pass as a flat image.
  if (depth > 1) {
    error = "PVR: volume textures not supported";
    return std::nullopt;
  }
  // Compared by subtraction, which cannot wrap because decodePvrOf requires 52 bytes. A 100-byte
  // file may hold at most 48 bytes of metadata.
  if (metaSize > fileSize - kHeaderBytes) {
    error = "PVR: metadata runs past the end";
    return std::nullopt;
  }
  std::size_t pixelsAt = kHeaderBytes + metaSize;
  return convert(b.substr(std::min(pixelsAt, b.size())), fileSize - pixelsAt, w, h, kind, error, what);
}

std::optional<Image> decodePvrOf(std::string_view b, std::size_t fileSize, std::string& error,
                                 ImageDecode what) {
  // Covers the fixed-offset reads of both versions: the last one, at offset 48, ends exactly at
  // byte 52.
  if (b.size() < kHeaderBytes || fileSize < kHeaderBytes) {
    error = "PVR: file too short";
    return std::nullopt;
  }
  // Version 3 is known by its first word. Version 2 starts with its header length instead and
  // carries its tag at offset 44.
  if (le32(b, 0) == kV3Magic) return decodeV3(b, fileSize, error, what);
  if (le32(b, 44) == kV2Tag) return decodeV2(b, fileSize, error, what);
  error = "PVR: not a PVR v2 or v3 file";
  return std::nullopt;
}

constexpr std::size_t kCczHeaderBytes = 16;

// The inflated length a CCZ container declares, once its header is checked.
std::optional<std::uint32_t> cczLength(std::string_view b, std::string& error) {
  // Bounds what a damaged length field can make us accept.
  constexpr std::uint32_t kMaxInflatedBytes = 256u << 20;
  if (b.size() < kCczHeaderBytes || b.substr(0, 4) != "CCZ!") {
    error = "CCZ: not a CCZ container";
    return std::nullopt;
  }
  if (be16(b, 4) != 0) {
    error = "CCZ: compression type " + std::to_string(be16(b, 4)) + " not supported (only zlib)";
    return std::nullopt;
  }
  if (be16(b, 6) > 2) {
    error = "CCZ: version " + std::to_string(be16(b, 6)) + " not supported";
    return std::nullopt;
  }
  std::uint32_t length = be32(b, 12);
  // 256 MiB is exactly the pixels of an 8192x8192 RGBA8888 image, so such an image plus its PVR
  // header is already refused.
  if (length > kMaxInflatedBytes) {
    error = "CCZ: declared length " + std::to_string(length) + " refused";
    return std::nullopt;
  }
  return length;
}

}  // namespace

std::optional<Image> decodePvr(std::string_view b, std::string& error, ImageDecode what) {
  return decodePvrOf(b, b.size(), error, what);
}

std::optional<std::string> unwrapCcz(std::string_view b, std::string& error) {
  auto length = cczLength(b, error);
  if (!length) return std::nullopt;
  auto inflated = inflateWhole(b.substr(kCczHeaderBytes));
  if (!inflated) {
    error = "CCZ: damaged zlib stream";
    return std::nullopt;
  }
  // The declared length must match exactly; decodeImage relies on the same field as the file
  // length when it reads only the size.
  if (inflated->size() != *length) {
    error = "CCZ: inflated " + std::to_string(inflated->size()) + " bytes, header says " +
            std::to_string(*length);
    return std::nullopt;
  }
  return inflated;
}

std::optional<Image> decodeImage(std::string_view b, std::string& error, ImageDecode what) {
  // substr shortens the view when the input is smaller, so short input fails these comparisons
  // instead of being read past its end.
  if (b.substr(0, 8) == "\x89PNG\r\n\x1a\n") return decodePng(b, error, what);
  if (b.substr(0, 3) == "\xff\xd8\xff") return decodeJpeg(b, error, what);
  if (b.substr(0, 4) == "CCZ!" && what == ImageDecode::SizeOnly) {
    // The PVR header alone, checked against the length the container declares.
    auto length = cczLength(b, error);
    if (!length) return std::nullopt;
    // Asks for no more than the declared length; if that is under 52 bytes, decodePvrOf then
    // reports the file as too short.
    auto head = inflatePrefix(b.substr(kCczHeaderBytes), std::min<std::size_t>(*length, kHeaderBytes));
    if (!head) {
      error = "CCZ: damaged zlib stream";
      return std::nullopt;
    }
    return decodePvrOf(*head, *length, error, what);
  }
  if (b.substr(0, 4) == "CCZ!") {
    auto pvr = unwrapCcz(b, error);
    if (!pvr) return std::nullopt;
    return decodePvr(*pvr, error, what);
  }
  if (b.substr(0, 4) == "CCZp") {
    error = "CCZ: encrypted containers not supported";
    return std::nullopt;
  }
  // The length test comes first because the tags are read at offsets 0 and 44.
  if (b.size() >= kHeaderBytes && (le32(b, 0) == kV3Magic || le32(b, 44) == kV2Tag))
    return decodePvr(b, error, what);
  error = "unknown image format";
  return std::nullopt;
}

}  // namespace preflight
