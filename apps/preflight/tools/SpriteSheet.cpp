/*
 * Builds the two parts of a sprite sheet as strings in memory: the texture file and the property
 * list that locates each frame in it. The texture passes through pvr3Rgba8888 and then cczWrap,
 * and the caller writes the results to disk. The PVR header is little-endian while the CCZ header
 * is big-endian, hence the separate put helpers.
 */
#include "SpriteSheet.h"

#include <cstdint>

#include "codec/Compression.h"

namespace preflight::examples {

namespace {

// Shifting makes the byte order independent of the host: 0x03525650 comes out as 50 56 52 03,
// which reads "PVR" and a 3.
void putLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void putBe16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xff);
}
void putBe32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

// The fields are written in file order and add up to a 52-byte header, with the pixels directly
// behind it. Height comes before width.
std::string pvr3Rgba8888(const Canvas& texture) {
  std::string s;
  putLe32(s, 0x03525650);                   // version: "PVR\3"
  putLe32(s, 0);                            // flags: straight alpha
  s += "rgba";                              // pixel format, low half: channel order
  s += std::string("\x08\x08\x08\x08", 4);  // high half: bits per channel
  putLe32(s, 0);                            // colour space: linear
  putLe32(s, 0);                            // channel type: unsigned byte, normalised
  putLe32(s, static_cast<std::uint32_t>(texture.height()));
  putLe32(s, static_cast<std::uint32_t>(texture.width()));
  putLe32(s, 1);  // depth
  putLe32(s, 1);  // surfaces
  putLe32(s, 1);  // faces
  putLe32(s, 1);  // mipmap levels
  putLe32(s, 0);  // metadata bytes
  std::vector<std::uint8_t> px = texture.rgba8();
  s.append(reinterpret_cast<const char*>(px.data()), px.size());
  return s;
}

std::string cczWrap(const std::string& content) {
  std::string s = "CCZ!";
  putBe16(s, 0);
  putBe16(s, 2);
  putBe32(s, 0);
  // The length is that of the content before compression, so a reader can size its output buffer.
  // 300 is stored as 00 00 01 2C. It completes a 16-byte header.
  putBe32(s, static_cast<std::uint32_t>(content.size()));
  return s + deflateWhole(content);
}

std::string sheetPlist(const std::vector<SheetFrame>& frames, const std::string& textureName, int w, int h) {
  auto size = [](int a, int b) { return "{" + std::to_string(a) + "," + std::to_string(b) + "}"; };
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\">\n<dict>\n  <key>frames</key>\n  <dict>\n";
  for (const auto& f : frames) {
    s += "    <key>" + f.name + "</key>\n    <dict>\n";
    // Gives position, then size, in texture pixels: a 64x64 frame at column 1, row 1 of the grid
    // becomes {{64,64},{64,64}}.
    s += "      <key>frame</key><string>{" + size(f.x, f.y) + "," + size(f.w, f.h) + "}</string>\n";
    // The frames are untrimmed and upright, so the offset is zero and the source size equals the
    // frame size.
    s += "      <key>offset</key><string>{0,0}</string>\n";
    s += "      <key>rotated</key><false/>\n";
    s += "      <key>sourceColorRect</key><string>{{0,0}," + size(f.w, f.h) + "}</string>\n";
    s += "      <key>sourceSize</key><string>" + size(f.w, f.h) + "</string>\n";
    s += "    </dict>\n";
  }
  s += "  </dict>\n  <key>metadata</key>\n  <dict>\n";
  s += "    <key>format</key><integer>2</integer>\n";
  s += "    <key>size</key><string>" + size(w, h) + "</string>\n";
  s += "    <key>textureFileName</key><string>" + textureName + "</string>\n";
  s += "  </dict>\n</dict>\n</plist>\n";
  return s;
}

}  // namespace preflight::examples
