/*
 * Checks the texture and sprite frame caches against files held in memory, and the property list
 * parser that sprite sheets depend on. A test puts image or sheet bytes under the resource root,
 * asks a cache to load them, then looks at the returned objects, the count of file reads and the
 * captured log. Refused input shows up as a null or zero result together with a log line, so most
 * failure checks look at both. The parser tests at the end use neither the fixture nor its files.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include "engine/PropertyList.h"
#include "platform/Log.h"
#include "support/ImageFixtures.h"

namespace preflight {
namespace {

using namespace test;

class Caches : public ::testing::Test {
 protected:
  Caches() {
    log::setSink([this](const std::string& l) { logLines += l + "\n"; });
  }
  // The sink set above captures this fixture, so it has to be replaced before the members go. This
  // body runs ahead of their destruction, so whatever is logged while they are torn down goes to
  // stderr and not to a dead string.
  ~Caches() override {
    log::setSink([](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); });
  }
  void put(const std::string& path, std::string bytes) { t.files.files["/res/" + path] = std::move(bytes); }
  TestPlatform t;
  // Both references point into t's engine, so t has to stay declared above them.
  TextureCache& textures = t.engine.textures();
  SpriteFrameCache& frames = t.engine.spriteFrames();
  std::string logLines;
};

TEST_F(Caches, TexturesAreCachedByFullPathAndFailuresAreNot) {
  // Pixels are four bytes each, so a 4x2 image needs 4 * 2 * 4 = 32 bytes.
  put("ui/a.png", pngBytes(4, 2, std::string(32, '\x7f')));
  // The PNG signature is intact and only what follows is junk, so the file is refused by the PNG
  // decoder, as the log line checked below shows.
  put("ui/broken.png", "\x89PNG\r\n\x1a\nnope");
  auto a = textures.addImage("ui/a.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), (Size{4, 2}));
  EXPECT_EQ(a->fullPath(), "/res/ui/a.png");
  EXPECT_EQ(textures.addImage("/res/ui/a.png"), a);  // another name of the same file
  EXPECT_EQ(t.files.reads, 1);
  EXPECT_EQ(textures.textureForKey("ui/a.png"), a);

  EXPECT_EQ(textures.addImage("ui/missing.png"), nullptr);
  EXPECT_EQ(textures.addImage("ui/broken.png"), nullptr);
  EXPECT_EQ(textures.count(), 1u);
  EXPECT_NE(logLines.find("\"ui/missing.png\" not found"), std::string::npos) << logLines;
  EXPECT_NE(logLines.find("\"/res/ui/broken.png\" refused: PNG:"), std::string::npos) << logLines;

  put("b.jpg", jpegBytes(8, 8, 1, 2, 3));
  ASSERT_TRUE(textures.addImage("b.jpg"));
  // The jpg's pointer was dropped at once, so it has no uses and removeUnusedTextures evicts it,
  // while the local a keeps the other alive. Entries come in path order. Two entries of 1 KB give
  // a total of 1 KB because the total is not the sum of the rounded figures.
  EXPECT_EQ(textures.cachedTextureInfo(),
            "\"/res/b.jpg\" 8x8 uses=0 1 KB\n"
            "\"/res/ui/a.png\" 4x2 uses=1 1 KB\n"
            "2 textures, 1 KB\n");
  textures.removeUnusedTextures();
  EXPECT_EQ(textures.count(), 1u);
  EXPECT_EQ(textures.textureForKey("b.jpg"), nullptr);
}

// Where nothing draws: the header is checked at once, the pixels decoded from
// the bytes already read when something first draws the texture.
TEST_F(Caches, DeferredTexturesDecodeTheirPixelsWhenFirstDrawn) {
  const std::string pixels(32, '\x7f');
  const std::string png = pngBytes(4, 2, pixels);
  put("ui/a.png", png);
  put("ui/broken.png", "\x89PNG\r\n\x1a\nnope");
  // Keeps the chunk's four letter name and two bytes of its data: the size can still be read, the
  // pixels cannot.
  put("ui/damaged.png", png.substr(0, png.find("IDAT") + 6));  // cut past the header
  textures.setDecode(ImageDecode::SizeOnly);

  auto a = textures.addImage("ui/a.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), (Size{4, 2}));
  EXPECT_FALSE(a->decoded());
  EXPECT_EQ(textures.addImage("ui/broken.png"), nullptr);
  EXPECT_NE(logLines.find("\"/res/ui/broken.png\" refused: PNG:"), std::string::npos) << logLines;
  auto damaged = textures.addImage("ui/damaged.png");
  ASSERT_TRUE(damaged);
  EXPECT_EQ(textures.cachedTextureInfo(),
            "\"/res/ui/a.png\" 4x2 uses=1 1 KB, not decoded\n"
            "\"/res/ui/damaged.png\" 4x2 uses=1 1 KB, not decoded\n"
            "2 textures, 1 KB\n");

  EXPECT_EQ(a->pixels(), pixels);
  EXPECT_TRUE(a->decoded());
  // One read for each of the three files added: drawing a did not go back to its file.
  EXPECT_EQ(t.files.reads, 3);
  // Damage past the header shows when it is drawn: transparent, and said once.
  EXPECT_EQ(damaged->pixels(), std::string(32, '\0'));
  EXPECT_NE(logLines.find("\"/res/ui/damaged.png\" cannot be drawn: PNG:"), std::string::npos) << logLines;
  EXPECT_NE(textures.cachedTextureInfo().find("\"/res/ui/a.png\" 4x2 uses=1 1 KB\n"), std::string::npos);
}

// A 4x4 sheet texture; frame descriptions in both formats.
std::string sheet(int format, const std::string& textureFile) {
  // Format 3 renames the frame keys and adds spriteSize. The hand-written fourth frame keeps the
  // format 2 key in both cases and gives one number pair where a rectangle needs two, so it is
  // incomplete either way.
  bool v3 = format == 3;
  auto frame = [&](const char* name, const char* rect, bool rotated) {
    return std::string("<key>") + name + "</key><dict>" + "<key>" + (v3 ? "textureRect" : "frame") +
           "</key><string>" + rect + "</string>" + "<key>" + (v3 ? "spriteOffset" : "offset") +
           "</key><string>{0.5,-1}</string>" + "<key>" + (v3 ? "textureRotated" : "rotated") + "</key>" +
           (rotated ? "<true/>" : "<false/>") + "<key>" + (v3 ? "spriteSourceSize" : "sourceSize") +
           "</key><string>{6, 5}</string>" + (v3 ? "<key>spriteSize</key><string>{2,2}</string>" : "") +
           "</dict>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n"
         "<plist version=\"1.0\"><dict><key>frames</key><dict>\n" +
         frame("36/0001.png", "{{0,0},{2,2}}", false) + frame("36/0002.png", "{{1,0},{1,3}}", true) +
         frame("36/0003.png", "{{3,3},{2,2}}", false) +  // reaches outside the texture
         "<key>36/0004.png</key><dict><key>frame</key><string>{{0,0}}</string></dict>" +
         "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
         "</integer>" +
         (textureFile.empty() ? "" : "<key>textureFileName</key><string>" + textureFile + "</string>") +
         "</dict></dict></plist>\n";
}

TEST_F(Caches, SpriteSheetsInFormatsTwoAndThree) {
  put("fx/36.pvr.ccz", ccz(pvrV2(4, 4, 0x12, std::string(64, '\x01'))));
  for (int format : {2, 3}) {
    SCOPED_TRACE(format);
    // Empties the cache so that the second pass sees only frames read from the format 3 sheet.
    frames.removeSpriteFrames();
    put("fx/36.plist", sheet(format, "36.pvr.ccz"));
    // Two of the four frames are accepted. 0003 starts at 3 and is 2 wide, so it would reach 5 on
    // a texture 4 wide, and 0004 is incomplete; neither stops the others from loading.
    EXPECT_EQ(frames.addSpriteFramesWithFile("fx/36.plist"), 2);  // texture named beside the sheet
    auto one = frames.spriteFrame("36/0001.png");
    auto two = frames.spriteFrame("36/0002.png");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->texture->fullPath(), "/res/fx/36.pvr.ccz");
    EXPECT_EQ(one->rect, (Rect{0, 0, 2, 2}));
    EXPECT_FALSE(one->rotated);
    EXPECT_EQ(one->offset, (Vec2{0.5, -1}));
    EXPECT_EQ(one->originalSize, (Size{6, 5}));
    EXPECT_TRUE(two->rotated);  // 1x3 turned: covers 3x1 of the texture, which fits
    EXPECT_EQ(frames.spriteFrame("36/0003.png"), nullptr);
    EXPECT_EQ(frames.spriteFrame("36/0004.png"), nullptr);
    EXPECT_EQ(frames.spriteFrame("nothing"), nullptr);
  }
  EXPECT_NE(logLines.find("frame \"36/0003.png\" left out: outside the texture"), std::string::npos);
  EXPECT_NE(logLines.find("frame \"36/0004.png\" left out: incomplete"), std::string::npos);
}

TEST_F(Caches, SheetsWhoseTextureOrTextFailsAddNothing) {
  put("fx/bad.pvr.ccz", ccz(pvrV2(4, 4, 0x19, std::string(64, '\x01'))));  // PVRTC: unsupported
  put("fx/a.plist", sheet(2, ""));
  put("fx/a.png", "not an image");
  put("fx/old.plist",
      "<plist><dict><key>frames</key><dict/><key>metadata</key><dict><key>format</key>"
      "<integer>1</integer></dict></dict></plist>");
  put("fx/cut.plist", sheet(2, "").substr(0, 300));
  // An empty texture leaves the choice to the sheet, and a.plist names none, so fx/a.png is tried.
  // The format in the first message is 0x19 in decimal. The cut at 300 characters falls inside the
  // first frame's dict, and none.plist is never put.
  struct Case {
    const char* sheet;
    const char* texture;
    const char* logged;
  } cases[] = {
      {"fx/a.plist", "fx/bad.pvr.ccz", "v2 pixel format 25 not supported"},
      {"fx/a.plist", "", "texture \"fx/a.png\" did not load"},  // default: the sheet's name as .png
      {"fx/old.plist", "", "format 1; only 2 and 3"},
      {"fx/cut.plist", "fx/bad.pvr.ccz", "refused: plist:"},
      {"fx/none.plist", "", "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    // Without this, a message from an earlier case could satisfy the search below.
    logLines.clear();
    EXPECT_EQ(frames.addSpriteFramesWithFile(c.sheet, c.texture), 0);
    EXPECT_EQ(frames.count(), 0u);
    EXPECT_NE(logLines.find(c.logged), std::string::npos) << logLines;
  }
}

TEST(PropertyList, ReadsValuesAndRefusesBrokenText) {
  std::string error;
  // Covers named, decimal and hexadecimal entities (&#65; is A, &#x42; is B), a CDATA section
  // taken literally, and blanks around an integer.
  auto v = parsePropertyList(
      "<?xml version=\"1.0\"?><!-- c --><plist><dict>"
      "<key>a&amp;b</key><string>x &lt;&#65;&#x42;&gt; <![CDATA[<raw>]]></string>"
      "<key>n</key><integer> -3 </integer><key>r</key><real>2.5</real>"
      "<key>t</key><true/><key>e</key><dict/><key>l</key><array><string/><false/></array>"
      "</dict></plist>",
      error);
  ASSERT_TRUE(v) << error;
  EXPECT_EQ(v->find("a&b")->text, "x <AB> <raw>");
  EXPECT_EQ(v->find("n")->number, -3);
  EXPECT_EQ(v->find("r")->number, 2.5);
  EXPECT_TRUE(v->find("t")->truthy());
  EXPECT_EQ(v->find("e")->kind, PlistValue::Kind::Dict);
  ASSERT_EQ(v->find("l")->items.size(), 2u);
  EXPECT_FALSE(v->find("l")->items[1].truthy());
  EXPECT_EQ(v->find("missing"), nullptr);

  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<array>";
  // Each text breaks one rule, such as a key without a value, a dict entry without a key, a number
  // with a letter after it, a NUL character, a mismatched end tag or text after the root.
  for (const char* bad :
       {"", "<plist>", "<plist><dict><key>k</key></dict></plist>", "<dict><string>v</string></dict>",
        "<string>a<b/></string>", "<integer>1x</integer>", "<string>&bogus;</string>",
        "<string>&#0;</string>", "<blob/>", "<dict></array>", "<string>a</string> trailing"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parsePropertyList(bad, error));
    EXPECT_EQ(error.rfind("plist: ", 0), 0u) << error;
  }
  // The 100 arrays are never closed either, but the depth limit has to be reported before the
  // missing end tags are noticed.
  EXPECT_FALSE(parsePropertyList(deep, error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
  // Braces only group, so the numbers come out as one flat list; their count must equal the second
  // argument.
  EXPECT_EQ(parseNumberTuple("{{1,2.5},{-3,4}}", 4), (std::vector<double>{1, 2.5, -3, 4}));
  EXPECT_FALSE(parseNumberTuple("{1,2}", 4));
  EXPECT_FALSE(parseNumberTuple("{1,x}", 2));
}

}  // namespace
}  // namespace preflight
