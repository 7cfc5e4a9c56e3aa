#include <gtest/gtest.h>

#include "Publisher.h"
#include "engine/Compression.h"
#include "engine/Md5.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string binaryContent(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

struct Release {
  TempDir dir;
  std::map<std::string, std::string> files = {
      {"framework.zip", binaryContent(700)},
      {"script/main.lua", "return {}\n"},
      {"text/en-US/news.txt", "line one\r\nline two\n"},
      {"image/ui/big.png", binaryContent(300 * 1024)},  // several read chunks
      {"data/big.txt", std::string(200 * 1024, 'z') + "end"},
      {"data/NOTES.TXT", "upper case stays as it is"},
      {"data/sheet.plist", "<plist/>"},
      {"data/noext", ""},
  };
  Release() {
    for (const auto& [path, content] : files) dir.put("from/" + path, content);
  }
  PublishOptions options(const std::string& version) const {
    PublishOptions o;
    o.from = dir / "from";
    o.out = dir / "out";
    o.appVersion = "2.0.1";
    o.resVersion = version;
    o.locale = "fr_FR";
    o.bundleId = "org.sample.game";
    o.mirrors = {"http://127.0.0.1:9001", "http://127.0.0.1:9002/cdn"};
    return o;
  }
};

TEST(Publisher, WritesTheAreaListTheManifestAndEveryFile) {
  Release r;
  PublishReport report = publish(r.options("3.1"));
  EXPECT_EQ(report.areaList, fs::path(r.dir / "out/serverlist/arealist_org.sample.game_2.0.1.xml"));

  std::string doc = r.dir.read("out/serverlist/arealist_org.sample.game_2.0.1.xml");
  EXPECT_NE(doc.find("<areas>"), std::string::npos);
  EXPECT_NE(doc.find("<resources resversion=\"3.1\" appversion=\"2.0.1\">"
                     "http://127.0.0.1:9001,http://127.0.0.1:9002/cdn</resources>"),
            std::string::npos)
      << doc;

  auto manifest = inflateWhole(r.dir.read("out/3.1/md5fr_FR.zip"));
  ASSERT_TRUE(manifest);
  std::string expected;
  for (const auto& [path, content] : r.files) {  // std::map: sorted by path, as published
    if (!expected.empty()) expected += '\r';
    expected += path + "@" + md5Hex(content) + "_" + std::to_string(content.size());
  }
  EXPECT_EQ(*manifest, expected);

  const std::set<std::string> compressed = {"script/main.lua", "text/en-US/news.txt", "data/big.txt",
                                            "data/sheet.plist"};
  for (const auto& [path, content] : r.files) {
    std::string served = r.dir.read("out/3.1/" + path);
    if (compressed.count(path)) {
      EXPECT_EQ(inflateWhole(served), content) << path;
      EXPECT_NE(served, content) << path << " should be a zlib stream";
    } else {
      EXPECT_EQ(served, content) << path;
    }
  }
}

TEST(Publisher, FillsTheBuildDefaults) {
  Release r;
  PublishOptions o = r.options("1");
  o.locale.clear();
  o.bundleId.clear();
  o.mirrors.clear();
  publish(o);
  EXPECT_TRUE(fs::exists(r.dir / "out/1/md5en_US.zip"));
  std::string doc = r.dir.read("out/serverlist/arealist_com.example.vantrel_2.0.1.xml");
  EXPECT_NE(doc.find(">http://127.0.0.1:8080</resources>"), std::string::npos) << doc;
}

TEST(Publisher, KeepsEarlierVersionsAndReplacesARepublishedOneWhole) {
  Release r;
  publish(r.options("1.0"));
  std::string v1Manifest = r.dir.read("out/1.0/md5fr_FR.zip");

  r.dir.put("from/script/main.lua", "return { v = 2 }\n");
  fs::remove(r.dir / "from/data/noext");
  publish(r.options("2.0"));
  EXPECT_EQ(r.dir.read("out/1.0/md5fr_FR.zip"), v1Manifest);
  EXPECT_EQ(inflateWhole(r.dir.read("out/1.0/script/main.lua")), "return {}\n");
  EXPECT_EQ(inflateWhole(r.dir.read("out/2.0/script/main.lua")), "return { v = 2 }\n");
  EXPECT_NE(r.dir.read("out/serverlist/arealist_org.sample.game_2.0.1.xml").find("resversion=\"2.0\""),
            std::string::npos);

  // Publishing 1.0 again from the changed folder leaves no file of the old 1.0.
  publish(r.options("1.0"));
  EXPECT_TRUE(fs::exists(r.dir / "out/1.0/data/big.txt"));
  EXPECT_FALSE(fs::exists(r.dir / "out/1.0/data/noext"));
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(r.dir / "out")) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"1.0", "2.0", "serverlist"}));
}

struct Refusal {
  const char* name;
  std::function<void(Release&, PublishOptions&)> setUp;
  const char* message;
};

TEST(Publisher, RefusesUnsafeInputsAndWritesNothing) {
  const Refusal cases[] = {
      {"missing from", [](Release& r, PublishOptions& o) { o.from = r.dir / "nowhere"; }, "--from"},
      {"at sign", [](Release& r, PublishOptions&) { r.dir.put("from/a@b.png", "x"); }, "\"a@b.png\""},
      {"carriage return", [](Release& r, PublishOptions&) { r.dir.put("from/dir\r/a.png", "x"); },
       "carriage return"},
      {"symlink out",
       [](Release& r, PublishOptions&) {
         r.dir.put("secret.txt", "s");
         fs::create_symlink(r.dir / "secret.txt", r.dir / "from/leak.txt");
       },
       "leaves the release folder"},
      {"symlink to a directory out",
       [](Release& r, PublishOptions&) { fs::create_directory_symlink("/etc", r.dir / "from/etc"); },
       "\"etc\""},
      {"manifest name taken", [](Release& r, PublishOptions&) { r.dir.put("from/md5fr_FR.zip", "x"); },
       "md5fr_FR.zip"},
      {"version climbs out", [](Release&, PublishOptions& o) { o.resVersion = "../up"; }, "--resversion"},
      {"version is dot dot", [](Release&, PublishOptions& o) { o.resVersion = ".."; }, "--resversion"},
      {"app version quote", [](Release&, PublishOptions& o) { o.appVersion = "1\"2"; }, "--appversion"},
      {"bundle slash", [](Release&, PublishOptions& o) { o.bundleId = "a/b"; }, "--bundle-id"},
      {"mirror comma", [](Release&, PublishOptions& o) { o.mirrors = {"http://a,http://b"}; }, "--mirror"},
      {"mirror blank", [](Release&, PublishOptions& o) { o.mirrors = {"http://a "}; }, "--mirror"},
      {"host dir up", [](Release&, PublishOptions& o) { o.hostDir = "../lists"; }, "--host-dir"},
      {"out inside from", [](Release& r, PublishOptions& o) { o.out = r.dir / "from/out"; }, "--out"},
  };
  for (const auto& c : cases) {
    Release r;
    PublishOptions o = r.options("1.0");
    c.setUp(r, o);
    try {
      publish(o);
      ADD_FAILURE() << c.name << ": published";
    } catch (const PublishError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_FALSE(fs::exists(r.dir / "out/1.0")) << c.name;
    EXPECT_FALSE(fs::exists(r.dir / "out/serverlist")) << c.name;
  }
}

TEST(Publisher, FollowsSymlinksThatStayInside) {
  Release r;
  fs::create_symlink(r.dir / "from/framework.zip", r.dir / "from/framework64.zip");
  publish(r.options("1.0"));
  EXPECT_EQ(r.dir.read("out/1.0/framework64.zip"), r.files["framework.zip"]);
  EXPECT_FALSE(fs::is_symlink(r.dir / "out/1.0/framework64.zip"));
}

}  // namespace
}  // namespace preflight
