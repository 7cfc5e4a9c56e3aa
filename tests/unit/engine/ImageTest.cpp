/*
 * Checks decoding of PNG, JPEG, PVR and CCZ data held in memory. Fixture helpers build small
 * files, which are decoded to RGBA and compared with known pixels. The same files are also decoded
 * for their size alone, which has to give the same width and height with no pixels. Damaged or
 * unsupported input must give no image and an error text that names the cause.
 */
#include <gtest/gtest.h>

#include "engine/Image.h"
#include "support/ImageFixtures.h"

namespace preflight {
namespace {

using namespace test;

// Six RGBA pixels for a picture of 3 by 2. The lengths are given because the bytes include zeros,
// at which a plain C string would end. Alpha varies down to 0, so an exact comparison also notices
// a decoder that multiplies colour by alpha.
const std::string kSix = std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0", 12) +
                         std::string("\xff\x00\x00\xff\x00\xff\x00\x80\x00\x00\xff\x00", 12);

TEST(ImageDecode, PngAndJpegGiveRgba) {
  std::string error;
  auto png = decodeImage(pngBytes(3, 2, kSix), error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->width, 3);
  EXPECT_EQ(png->height, 2);
  EXPECT_EQ(png->rgba, kSix);

  for (const std::string& file : {pngBytes(3, 2, kSix), jpegBytes(3, 2, 1, 2, 3)}) {
    auto sized = decodeImage(file, error, ImageDecode::SizeOnly);
    ASSERT_TRUE(sized) << error;
    EXPECT_EQ(sized->width, 3);
    EXPECT_EQ(sized->height, 2);
    EXPECT_TRUE(sized->rgba.empty());
  }

  auto jpg = decodeImage(jpegBytes(16, 8, 200, 40, 90), error);
  ASSERT_TRUE(jpg) << error;
  ASSERT_EQ(jpg->rgba.size(), 16u * 8 * 4);
  // JPEG is lossy, so colours may be off by up to 6. It carries no alpha here, so that byte must
  // be exactly 255.
  for (std::size_t i = 0; i < jpg->rgba.size(); i += 4) {
    EXPECT_NEAR(static_cast<unsigned char>(jpg->rgba[i]), 200, 6);
    EXPECT_NEAR(static_cast<unsigned char>(jpg->rgba[i + 1]), 40, 6);
    EXPECT_NEAR(static_cast<unsigned char>(jpg->rgba[i + 2]), 90, 6);
    EXPECT_EQ(static_cast<unsigned char>(jpg->rgba[i + 3]), 255);
  }
}

TEST(ImageDecode, PvrPixelFormatsInBothVersionsAndInCcz) {
  // Two pixels per case; 16-bit values little-endian.
  const std::string rgba8888 = std::string("\x01\x02\x03\x04\xfa\xfb\xfc\xfd", 8);
  const std::string rgba4444 = std::string("\x34\x12\x0f\xf0", 4);  // 0x1234, 0xf00f
  const std::string rgb565 = std::string("\x00\xf8\xe0\x07", 4);    // pure red, pure green
  const std::string want8888 = rgba8888;
  // A 4-bit channel is widened by repeating its digit: 0x1234 becomes 11 22 33 44, and 0xf00f
  // becomes ff 00 00 ff.
  const std::string want4444 = std::string("\x11\x22\x33\x44\xff\x00\x00\xff", 8);
  // A full 5-bit or 6-bit channel must reach 255 (31 and 63 both become ff), and alpha, which 565
  // lacks, is filled in as 255.
  const std::string want565 = std::string("\xff\x00\x00\xff\x00\xff\x00\xff", 8);
  struct Case {
    const char* name;
    std::string file;
    // Refers to one of the strings above, which have to outlive the table.
    const std::string& want;
  } cases[] = {
      {"v2 8888", pvrV2(2, 1, 0x12, rgba8888), want8888},
      {"v2 4444", pvrV2(2, 1, 0x10, rgba4444), want4444},
      {"v2 565", pvrV2(2, 1, 0x13, rgb565), want565},
      {"v3 8888", pvrV3(2, 1, kRgba, 0x08080808, rgba8888), want8888},
      {"v3 4444 with metadata", pvrV3(2, 1, kRgba, 0x04040404, rgba4444, 7), want4444},
      {"v3 565", pvrV3(2, 1, kRgb, 0x00050605, rgb565), want565},
  };
  for (const auto& c : cases) {
    // The CCZ wrapper must be invisible in the result, so both passes share the same expectations.
    for (bool wrapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (wrapped ? " in ccz" : ""));
      std::string error;
      auto img = decodeImage(wrapped ? ccz(c.file) : c.file, error);
      ASSERT_TRUE(img) << error;
      EXPECT_EQ(img->width, 2);
      EXPECT_EQ(img->height, 1);
      EXPECT_EQ(img->rgba, c.want);
      auto sized = decodeImage(wrapped ? ccz(c.file) : c.file, error, ImageDecode::SizeOnly);
      ASSERT_TRUE(sized) << error;
      EXPECT_EQ(sized->width, 2);
      EXPECT_EQ(sized->height, 1);
      EXPECT_TRUE(sized->rgba.empty());
    }
  }
}

TEST(ImageDecode, DamagedAndUnsupportedFilesAreRefusedWithAReason) {
  // Eight bytes are exactly two 32-bit pixels. A 2 by 1 file made with them is complete, so its
  // refusal comes from the fault under test, while 2 by 2 needs 16 bytes and is cut short.
  const std::string px8(8, 'p');
  // Declares 100000 pixels but carries two. The expected reason is the refused size, not the
  // missing data.
  std::string bigPvr = pvrV2(100000, 1, 0x12, px8);
  // The table also uses this file cut in half, and with two bytes overwritten at offset 20, inside
  // the header chunk, so that the chunk no longer matches its checksum.
  std::string png = pngBytes(3, 2, kSix);
  std::string goodCcz = ccz(pvrV2(2, 1, 0x12, px8));
  // Keeps the 16-byte header intact so that the failure comes from the zlib stream behind it.
  std::string damagedCcz = goodCcz.substr(0, 16) + std::string(goodCcz.size() - 16, 'x');
  // Cut two bytes into the IDAT chunk's data, which only a decode of the pixels reads.
  std::string pngCutInPixels = png.substr(0, png.find("IDAT") + 6);
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
    bool pixelsOnly = false;  // damage that reading the size alone does not reach
  } cases[] = {
      {"v2 PVRTC", pvrV2(2, 1, 0x19, px8), "pixel format 25 not supported"},
      {"v2 BGRA", pvrV2(2, 1, 0x1A, px8), "not supported"},
      {"v3 compressed", pvrV3(2, 1, 3, 0, px8), "compressed v3 pixel format"},
      {"v3 bgra", pvrV3(2, 1, 'b' | 'g' << 8 | 'r' << 16 | 'a' << 24, 0x08080808, px8), "not supported"},
      {"v3 rgba 16161616", pvrV3(2, 1, kRgba, 0x10101010, px8), "not supported"},
      {"pixels cut short", pvrV2(2, 2, 0x12, px8), "cut short"},
      {"header too short", pvrV2(2, 1, 0x12, px8).substr(0, 40) + "PVR!", "unknown image format"},
      {"v3 metadata past the end", pvrV3(2, 1, kRgba, 0x08080808, "", 0).substr(0, 48) + "\xff\xff\xff\x7f",
       "metadata"},
      {"absurd size", bigPvr, "refused"},
      {"ccz bzip2", ccz(pvrV2(2, 1, 0x12, px8), 1), "compression type 1"},
      {"ccz length mismatch", ccz(pvrV2(2, 1, 0x12, px8), 0, 70), "header says 70", true},
      {"ccz huge length", ccz(pvrV2(2, 1, 0x12, px8), 0, 0xffffffff), "declared length"},
      {"ccz damaged stream", damagedCcz, "damaged zlib"},
      {"ccz short header", "CCZ!\0\0", "not a CCZ"},
      {"ccz encrypted", "CCZp" + goodCcz.substr(4), "encrypted"},
      {"ccz of garbage", ccz("not a pvr file at all, but long enough to have a header......"), "not a PVR"},
      {"png cut", png.substr(0, png.size() / 2), "PNG:"},
      {"png bad crc", png.substr(0, 20) + "zz" + png.substr(22), "PNG:"},
      {"png cut in its pixel data", pngCutInPixels, "PNG:", true},
      {"jpeg garbage", std::string("\xff\xd8\xff\xe0") + std::string(40, '\x01'), "JPEG:"},
      {"empty", "", "unknown image format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(decodeImage(c.file, error));
    // Only a fragment of the message is compared, so the wording around it may change. Numbers
    // appear in decimal: format 0x19 is reported as 25.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    std::string sizeError;
    auto sized = decodeImage(c.file, sizeError, ImageDecode::SizeOnly);
    // Reading the size succeeds for the flagged cases alone; the others must fail in both modes,
    // with the same reason.
    EXPECT_EQ(sized.has_value(), c.pixelsOnly) << sizeError;
    if (!c.pixelsOnly) {
      EXPECT_NE(sizeError.find(c.reason), std::string::npos) << sizeError;
    }
  }
}

}  // namespace
}  // namespace preflight
