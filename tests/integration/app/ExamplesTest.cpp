// The committed sample package and release agree with their sources: a stale
// md5.txt or code archive would make the demo fetch the wrong files or start the
// wrong game, and artwork of the wrong size breaks the loading screen's insets.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include "ReleaseFiles.h"
#include "codec/Compression.h"
#include "platform/desktop/AvMovie.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
const fs::path kExamples = fs::path(PREFLIGHT_SOURCE_DIR) / "examples";

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing file
// shows up as a failed comparison in the caller.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Big-endian, as PNG and the CCZ header store numbers. Each byte is made unsigned first, because a
// negative char would spread its sign over the upper bits. The caller has to make sure that four
// bytes exist at the position.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}
// The little-endian counterpart, for the PVR header.
std::uint32_t le32(const std::string& s, std::size_t at) {
  return std::uint32_t(std::uint8_t(s[at])) | (std::uint32_t(std::uint8_t(s[at + 1])) << 8) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 16) | (std::uint32_t(std::uint8_t(s[at + 3])) << 24);
}

std::pair<int, int> pngSize(const fs::path& p) {
  std::string s = readAll(p);
  // Width and height are at bytes 16 to 23, so 24 bytes are the least that can be read. Anything
  // shorter or not a PNG gives 0 by 0, which no size check accepts.
  if (s.size() < 24 || s.compare(1, 3, "PNG") != 0) return {0, 0};
  return {int(be32(s, 16)), int(be32(s, 20))};
}

std::pair<int, int> jpegSize(const fs::path& p) {
  std::string s = readAll(p);
  // Walks the segments that follow the two-byte start marker. The bound keeps the furthest read,
  // at i + 8, inside the data.
  for (std::size_t i = 2; i + 9 < s.size();) {
    if (std::uint8_t(s[i]) != 0xFF) return {0, 0};
    std::uint8_t marker = std::uint8_t(s[i + 1]);
    std::size_t len = (std::uint8_t(s[i + 2]) << 8) | std::uint8_t(s[i + 3]);
    // These markers open a frame header, which stores the height before the width; the pair
    // returned has the width first. A width of 1136 is stored as 04 70, that is 4 * 256 + 112.
    if (marker >= 0xC0 && marker <= 0xC2)
      return {(std::uint8_t(s[i + 7]) << 8) | std::uint8_t(s[i + 8]),
              (std::uint8_t(s[i + 5]) << 8) | std::uint8_t(s[i + 6])};
    // The stored length counts its own two bytes but not the two of the marker. A segment at 2
    // with length 16 is therefore followed by one at 20.
    i += 2 + len;
  }
  return {0, 0};
}

// Maps entry names to unpacked contents, so the order and the compression of the entries do not
// matter when archives are compared. An archive that cannot be opened gives an empty map.
std::map<std::string, std::string> zipEntries(const fs::path& p) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(i), 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    zip_fread(f, content.data(), st.size);
    zip_fclose(f);
    out[st.name] = content;
  }
  zip_close(z);
  return out;
}

TEST(Examples, ShippedManifestListsEveryPackageFileAsItIs) {
  fs::path res = kExamples / "app/res";
  std::vector<ManifestRecord> records;
  for (const auto& f : listReleaseFiles(res)) {
    // The manifest cannot list itself, since writing its own digest into it would change that
    // digest.
    if (f.path != "md5.txt") records.push_back({f.path, digestFile(f.source)});
  }
  EXPECT_EQ(readAll(res / "md5.txt"), manifestText(records))
      << "rebuild with `cmake --build <dir> --target examples`";
}

TEST(Examples, CodeArchivesHoldTheCurrentSources) {
  const std::pair<const char*, const char*> archives[] = {
      {"app/res/framework.zip", "scripts/framework"}, {"app/res/framework64.zip", "scripts/framework"},
      {"app/res/game.zip", "scripts/game-1.0"},       {"app/res/game64.zip", "scripts/game-1.0"},
      {"release/game.zip", "scripts/game-1.1"},       {"release/game64.zip", "scripts/game-1.1"},
  };
  // Compares whole maps, so a file that is missing, left over or changed makes the archive stale.
  // Both archives of a pair are built from the same folder.
  for (const auto& [archive, sources] : archives) {
    std::map<std::string, std::string> expected;
    for (const auto& f : listReleaseFiles(kExamples / sources)) expected[f.path] = readAll(f.source);
    EXPECT_EQ(zipEntries(kExamples / archive), expected) << archive << " is stale";
  }
  // Makes sure that the two game folders really hold different versions; otherwise the update
  // would change nothing.
  EXPECT_NE(readAll(kExamples / "scripts/game-1.0/GameClient.lua").find("\"1.0\""), std::string::npos);
  EXPECT_NE(readAll(kExamples / "scripts/game-1.1/GameClient.lua").find("\"1.1\""), std::string::npos);
}

TEST(Examples, ArtworkHasTheSizesTheLoadingScreenNeeds) {
  fs::path login = kExamples / "app/res/image/ui/login";
  EXPECT_EQ(jpegSize(login / "dldt.jpg"), std::make_pair(1136, 640));
  EXPECT_EQ(pngSize(login / "jdt-5.png"), std::make_pair(88, 19));  // centre (1, 0, 86, 19)
  auto [ow, oh] = pngSize(login / "jdt-2.png");                     // centre (58, 20, 50, 10)
  // The centre ends at 58 + 50 = 108 across and 20 + 10 = 30 down. One more pixel each way leaves
  // something for the right and bottom edges.
  EXPECT_GE(ow, 58 + 50 + 1);
  EXPECT_GE(oh, 20 + 10 + 1);
  EXPECT_GE(ow, 166);
  EXPECT_GE(oh, 61);
  for (const char* name : {"logo.png", "yjad.png", "jdt-1.png", "dldtbg.png"})
    EXPECT_GT(pngSize(login / name).first, 0) << name;
  // The release's logo has to differ from the shipped one, so that updating replaces a picture.
  EXPECT_NE(readAll(kExamples / "release/image/ui/login/logo.png"), readAll(login / "logo.png"));
}

TEST(Examples, SpinnerSheetNamesTenFramesInsideAnRgba8888Texture) {
  fs::path effect = kExamples / "app/res/image/ui/effect";
  std::string ccz = readAll(effect / "36.pvr.ccz");
  ASSERT_GE(ccz.size(), 16u);
  ASSERT_EQ(ccz.substr(0, 4), "CCZ!");
  // The compressed data starts after a header of 16 bytes, whose last four give the unpacked
  // length checked below.
  auto pvr = inflateWhole(std::string_view(ccz).substr(16));
  ASSERT_TRUE(pvr);
  ASSERT_EQ(pvr->size(), be32(ccz, 12));
  ASSERT_GE(pvr->size(), 52u);
  EXPECT_EQ(le32(*pvr, 0), 0x03525650u);
  EXPECT_EQ(pvr->substr(8, 8), std::string("rgba\x08\x08\x08\x08", 8));
  std::uint32_t h = le32(*pvr, 24), w = le32(*pvr, 28);
  // A header of 52 bytes, then four bytes per pixel and nothing else. A sheet of 256 by 256 would
  // come to 52 + 262144 = 262196 bytes.
  EXPECT_EQ(pvr->size(), 52u + w * h * 4);

  std::string plist = readAll(effect / "36.plist");
  EXPECT_NE(plist.find("<key>format</key><integer>2</integer>"), std::string::npos);
  EXPECT_NE(plist.find("{" + std::to_string(w) + "," + std::to_string(h) + "}"), std::string::npos);
  for (int i = 1; i <= 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "<key>36/%04d.png</key>", i);
    std::size_t at = plist.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    int x = 0, y = 0, fw = 0, fh = 0;
    // The frame's rectangle is taken from the first string after its key, so it has to stay the
    // first one there. All four numbers must be read.
    ASSERT_EQ(std::sscanf(plist.c_str() + plist.find("<string>", at), "<string>{{%d,%d},{%d,%d}}", &x, &y,
                          &fw, &fh),
              4);
    // A frame may touch the edge but not cross it. The cast turns a negative sum into a huge
    // number, which fails too.
    EXPECT_LE(std::uint32_t(x + fw), w) << name;
    EXPECT_LE(std::uint32_t(y + fh), h) << name;
  }
}

// Averages red, green and blue over the picture, from 0 to 255, and leaves alpha out. One pixel of
// (30, 60, 90) gives 60, and a picture without pixels gives 0.
double meanBrightness(const Texture& t) {
  const std::string& px = t.pixels();
  double sum = 0;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4)
    sum += std::uint8_t(px[i]) + std::uint8_t(px[i + 1]) + std::uint8_t(px[i + 2]);
  return px.empty() ? 0 : sum / (3.0 * double(px.size() / 4));
}

// The loading scene waits for the opening video before the game starts, so it
// must decode here and end after its two and a half seconds; the title card
// comes in from black, so a movie of blank frames shows as one that never
// brightens.
TEST(Examples, OpeningVideoDecodesAndEndsAfterItsLength) {
  fs::path movie = kExamples / "app/res/open.mp4";
  ASSERT_TRUE(fs::exists(movie));
  EXPECT_LT(fs::file_size(movie), 200u * 1024) << "it ships in every package";
  std::string error;
  auto m = AvMovie::open(movie.string(), AvMovie::Mode::Pictures, error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(std::make_pair(m->width(), m->height()), std::make_pair(480, 270));
  ASSERT_EQ(m->advanceTo(0), AvMovie::Step::Playing);
  ASSERT_TRUE(m->picture());
  // Kept as a number before moving on, because the later picture is compared with this one. The
  // times passed to advanceTo only go forward.
  double opening = meanBrightness(*m->picture());
  ASSERT_EQ(m->advanceTo(1.5), AvMovie::Step::Playing);
  ASSERT_TRUE(m->picture());
  EXPECT_GT(meanBrightness(*m->picture()), opening + 40);
  // Brackets the length of 2.5 seconds from both sides, so a movie that is cut short fails here
  // and one that runs on fails at the next step.
  EXPECT_EQ(m->advanceTo(2.45), AvMovie::Step::Playing);
  EXPECT_EQ(m->advanceTo(2.6), AvMovie::Step::Ended);
}

}  // namespace
}  // namespace preflight
