#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "PathFilter.h"
#include "Publisher.h"
#include "ReleaseNames.h"
#include "codec/Compression.h"
#include "codec/Md5.h"
#include "platform/desktop/Ed25519Signer.h"
#include "platform/desktop/OpenSslSignatureVerifier.h"
#include "support/TempDir.h"
#include "updater/DocumentSignature.h"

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

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path sigOf(fs::path p) { return p += ".sig"; }

TEST(Publisher, SignsTheAreaListAndTheManifestBesideThemAndKeepsThatOnRepublish) {
  Release r;
  Ed25519KeyPair pair = Ed25519Signer::generate();
  r.dir.put("key.pem", pair.privateKeyPem);
  PublishOptions o = r.options("3.1");
  o.signKey = r.dir / "key.pem";
  PublishReport report = publish(o);
  EXPECT_EQ(report.signedBy, pair.publicKeyHex);
  EXPECT_EQ(report.signatures, (std::vector<fs::path>{sigOf(report.manifest), sigOf(report.areaList)}));
  OpenSslSignatureVerifier verifier;
  Settings trusting;
  trusting.set("PUBLICKEYS", TextList{pair.publicKeyHex});
  DocumentSignature check(trusting, &verifier);
  for (const fs::path& doc : {report.areaList, report.manifest})
    EXPECT_EQ(check.fault(readFile(doc), readFile(sigOf(doc))), std::nullopt) << doc;

  // The same release again: the signed version folder counts as unchanged.
  PublishReport again = publish(o);
  EXPECT_EQ(again.versionOutcome, Outcome::Unchanged);
  EXPECT_EQ(again.areaListOutcome, Outcome::Unchanged);
  EXPECT_EQ(check.fault(readFile(report.manifest), readFile(sigOf(report.manifest))), std::nullopt);

  // A new version published unsigned: the signature of the replaced area list goes.
  PublishReport plain = publish(r.options("3.2"));
  EXPECT_TRUE(plain.signatures.empty());
  EXPECT_FALSE(fs::exists(sigOf(report.areaList)));
  ASSERT_EQ(plain.warnings.size(), 1u);
  EXPECT_NE(plain.warnings[0].find("removed " + sigOf(report.areaList).string()), std::string::npos);
  EXPECT_TRUE(fs::exists(sigOf(report.manifest))) << "the old version folder stays as it was";
}

TEST(Publisher, RefusesASigningKeyThatIsNoEd25519KeyBeforeWritingAnything) {
  Release r;
  r.dir.put("rsa.pem",
            "-----BEGIN PRIVATE KEY-----\nMIIBVAIBADANBgkqhkiG9w0BAQEFAASCAT4wggE6AgEAAkEA\n-----END PRIVATE "
            "KEY-----\n");
  for (const std::string& key : {r.dir / "rsa.pem", r.dir / "missing.pem"}) {
    SCOPED_TRACE(key);
    PublishOptions o = r.options("3.1");
    o.signKey = key;
    try {
      publish(o);
      ADD_FAILURE() << "published";
    } catch (const PublishError& e) {
      EXPECT_NE(std::string(e.what()).find("--sign-key \"" + key + "\""), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("MIIBVAIBADAN"), std::string::npos)
          << "the key stays out of messages";
    }
    EXPECT_FALSE(fs::exists(r.dir / "out"));
  }
}

TEST(Publisher, FillsTheBuildDefaultsButNeverAMirrorOrSampleContent) {
  Release r;
  PublishOptions o = r.options("1");
  o.locale.clear();
  o.bundleId.clear();
  publish(o);
  EXPECT_TRUE(fs::exists(r.dir / "out/1/md5en_US.zip"));
  std::string doc = r.dir.read("out/serverlist/arealist_com.example.vantrel_2.0.1.xml");
  EXPECT_EQ(doc.find("<areas"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("<config"), std::string::npos) << doc;

  o.mirrors.clear();
  EXPECT_THROW(publish(o), PublishError);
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

  // 1.0 again from the changed folder: refused, and 1.0 stays as it was.
  try {
    publish(r.options("1.0"));
    ADD_FAILURE() << "replaced 1.0";
  } catch (const PublishRefusal& e) {
    EXPECT_NE(std::string(e.what()).find("changed: script/main.lua"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("gone:    data/noext"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("--force"), std::string::npos) << e.what();
  }
  EXPECT_EQ(r.dir.read("out/1.0/md5fr_FR.zip"), v1Manifest);

  // Forced, it is replaced whole, and the report says what went.
  PublishOptions forced = r.options("1.0");
  forced.force = true;
  PublishReport report = publish(forced);
  EXPECT_EQ(report.versionOutcome, Outcome::Replaced);
  EXPECT_EQ(report.replaced.changed, std::vector<std::string>{"script/main.lua"});
  EXPECT_EQ(report.replaced.removed, std::vector<std::string>{"data/noext"});
  EXPECT_TRUE(fs::exists(r.dir / "out/1.0/data/big.txt"));
  EXPECT_FALSE(fs::exists(r.dir / "out/1.0/data/noext"));
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(r.dir / "out")) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"1.0", "2.0", "serverlist"}));
}

// Every byte of every file below dir, by relative path.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().lexically_relative(dir).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

TEST(Publisher, SameInputGivesTheSameBytesAndARepublishTouchesNothing) {
  Release r;
  PublishOptions o = r.options("1.0");
  publish(o);
  PublishOptions other = o;
  other.out = r.dir / "out2";
  publish(other);
  EXPECT_EQ(tree(r.dir / "out"), tree(r.dir / "out2"));

  auto stamp = fs::last_write_time(r.dir / "out/1.0/data/big.txt");
  auto docStamp = fs::last_write_time(r.dir / "out/serverlist/arealist_org.sample.game_2.0.1.xml");
  PublishReport again = publish(o);
  EXPECT_EQ(again.versionOutcome, Outcome::Unchanged);
  EXPECT_EQ(again.areaListOutcome, Outcome::Unchanged);
  EXPECT_EQ(fs::last_write_time(r.dir / "out/1.0/data/big.txt"), stamp);
  EXPECT_EQ(fs::last_write_time(r.dir / "out/serverlist/arealist_org.sample.game_2.0.1.xml"), docStamp);

  // A served file altered behind publish's back makes the folder differ.
  r.dir.put("out/1.0/data/noext", "tampered");
  EXPECT_THROW(publish(o), PublishRefusal);
}

TEST(Publisher, DryRunWritesNothingAndTellsWhatChangedSinceTheAnnouncedVersion) {
  Release r;
  publish(r.options("1.0"));
  r.dir.put("from/data/new.png", "n");
  r.dir.put("from/script/main.lua", "return 2\n");
  PublishOptions o = r.options("1.1");
  o.dryRun = true;
  PublishReport report = publish(o);
  EXPECT_FALSE(fs::exists(r.dir / "out/1.1"));
  EXPECT_NE(r.dir.read("out/serverlist/arealist_org.sample.game_2.0.1.xml").find("resversion=\"1.0\""),
            std::string::npos);
  EXPECT_EQ(report.previousResVersion, "1.0");
  EXPECT_EQ(report.sincePrevious.added, std::vector<std::string>{"data/new.png"});
  EXPECT_EQ(report.sincePrevious.changed, std::vector<std::string>{"script/main.lua"});
  EXPECT_EQ(report.areaListOutcome, Outcome::Replaced);
  EXPECT_EQ(report.records.size(), r.files.size() + 1);
}

TEST(Publisher, LeavesOutDotFilesAndExcludedPathsUnlessIncluded) {
  Release r;
  r.dir.put("from/.git/HEAD", "ref");
  r.dir.put("from/image/.DS_Store", "x");
  r.dir.put("from/art/hero.psd", "layers");
  r.dir.put("from/raw/a.wav", "w");
  r.dir.put("from/raw/keep.txt", "k");
  r.dir.put("from/.well-known/id.txt", "i");
  fs::create_symlink("/nowhere", r.dir / "from/.git/dangling");  // not looked at
  PublishOptions o = r.options("1.0");
  o.exclude = {"*.psd", "raw"};
  o.include = {"raw/keep.txt", ".well-known/**"};
  PublishReport report = publish(o);
  std::set<std::string> published;
  for (const auto& rec : report.records) published.insert(rec.path);
  for (const char* in : {"raw/keep.txt", ".well-known/id.txt", "framework.zip"})
    EXPECT_TRUE(published.count(in)) << in;
  for (const char* out : {".git/HEAD", "image/.DS_Store", "art/hero.psd", "raw/a.wav"}) {
    EXPECT_FALSE(published.count(out)) << out;
    EXPECT_FALSE(fs::exists(r.dir / (std::string("out/1.0/") + out))) << out;
  }
}

TEST(PathFilter, MatchesPiecesFoldersAndWholePaths) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.psd", "art/hero.psd", true},
      {"*.psd", "art/hero.psd.txt", false},
      {"raw", "raw/a/b.wav", true},
      {"raw", "art/raw", true},
      {"raw", "rawer/a", false},
      {"raw/*.wav", "raw/a.wav", true},
      {"raw/*.wav", "x/raw/a.wav", false},
      {"raw/*.wav", "raw/sub/a.wav", false},
      {"**/b.png", "a/x/b.png", true},
      {"**/b.png", "b.png", true},
      {"a/**/c", "a/c", true},
      {"a/**/c", "a/b/b/c/d", true},
      {"n?te.txt", "note.txt", true},
      {"n?te.txt", "nte.txt", false},
      {"/raw/", "raw/x", true},
      {"", "a", false},
  };
  for (const auto& [pattern, path, expected] : cases)
    EXPECT_EQ(PathFilter::matches(pattern, path), expected) << pattern << " ~ " << path;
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
      {"mirror ftp", [](Release&, PublishOptions& o) { o.mirrors = {"ftp://a"}; }, "http:// or https://"},
      {"mirror no scheme", [](Release&, PublishOptions& o) { o.mirrors = {"127.0.0.1:8080"}; }, "http:// or"},
      {"mirror no host", [](Release&, PublishOptions& o) { o.mirrors = {"https:///x"}; }, "names no host"},
      {"mirror slash", [](Release&, PublishOptions& o) { o.mirrors = {"https://cdn/game/"}; },
       "ends with \"/\""},
      {"mirror query", [](Release&, PublishOptions& o) { o.mirrors = {"https://cdn/?a=1"}; }, "\"?\""},
      {"no mirror", [](Release&, PublishOptions& o) { o.mirrors = {}; }, "at least one mirror"},
      {"config tag",
       [](Release&, PublishOptions& o) {
         o.config = {{"NOTE", "a<b"}};
       },
       "config \"NOTE\""},
      {"config name",
       [](Release&, PublishOptions& o) {
         o.config = {{"a-b", "1"}};
       },
       "config \"a-b\""},
      {"config twice",
       [](Release&, PublishOptions& o) {
         o.config = {{"loglevel", "1"}, {"LOGLEVEL", "2"}};
       },
       "same setting"},
      {"upgrade in config",
       [](Release&, PublishOptions& o) {
         o.announce = "2.1.0";
         o.config = {{"forceUpgrade", "1"}};
       },
       "upgrade announcement"},
      {"area quote",
       [](Release&, PublishOptions& o) {
         o.areas = std::vector<AreaAttributes>{AreaAttributes{{"name", "a\"b"}}};
       },
       "area attribute"},
      {"drive letter", [](Release& r, PublishOptions&) { r.dir.put("from/c:x.png", "x"); },
       "\"c:x.png\" starts like a Windows drive"},
      {"backslash", [](Release& r, PublishOptions&) { r.dir.put("from/a\\b.png", "x"); }, "backslash"},
      {"not utf-8", [](Release& r, PublishOptions&) { r.dir.put("from/caf\xe9.png", "x"); }, "UTF-8"},
      {"overlong utf-8", [](Release& r, PublishOptions&) { r.dir.put("from/\xc0\xaf.png", "x"); }, "UTF-8"},
      {"device manifest", [](Release& r, PublishOptions&) { r.dir.put("from/md5.txt", "x"); }, "md5.txt"},
      {"file where a 64-bit device asks for another",
       [](Release& r, PublishOptions&) { r.dir.put("from/script64/main.lua", "x"); },
       "\"script64/main.lua\" is where 64-bit iPhones and iPads fetch \"script/main.lua\""},
      {"file where a folder is saved",
       [](Release& r, PublishOptions&) {
         r.dir.put("from/text/en-US/notes", "x");
         r.dir.put("from/text/notes/a.png", "y");
       },
       "\"text/en-US/notes\" is saved as \"text/notes\", the folder that \"text/notes/a.png\" is saved in"},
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

TEST(ReleaseNames, RefusesOnlyWhatNoDeviceCanStore) {
  // The client percent-encodes each piece, so these travel and are kept.
  const std::string fine[] = {"a b.png",
                              "what?.txt",
                              "#1.png",
                              "100%.png",
                              "a+b.png",
                              "tab\there.png",
                              "line\nbreak.png",
                              "x/c:y.png",
                              "caf\xc3\xa9/\xe6\x97\xa5.png",
                              "text/en-US/md5.txt",
                              std::string(255, 'n')};
  for (const auto& name : fine) EXPECT_EQ(unstorableNameReason(name), std::nullopt) << name;
  EXPECT_NE(unstorableNameReason("d/" + std::string(256, 'n')).value_or("").find("256 bytes"),
            std::string::npos);
}

TEST(ReleaseNames, WarnsAboutNamesThatCollideOnSomeDevices) {
  auto w = nameWarnings({"image/Logo.png", "image/logo.png", "text/en-US/news.txt", "text/fr-FR/news.txt",
                         "ui/con.png", "ui/ok.png", "ui/tab\t.png"});
  ASSERT_EQ(w.size(), 4u);
  EXPECT_NE(w[0].find("\"image/Logo.png\", \"image/logo.png\": differ only by letter case"),
            std::string::npos)
      << w[0];
  EXPECT_NE(w[1].find("\"text/en-US/news.txt\", \"text/fr-FR/news.txt\": saved under the same name"),
            std::string::npos)
      << w[1];
  EXPECT_NE(w[2].find("\"ui/con.png\": a Windows build"), std::string::npos) << w[2];
  EXPECT_NE(w[3].find("\"ui/tab\\t.png\": a Windows build cannot store a name with a control character"),
            std::string::npos)
      << w[3];
}

TEST(Publisher, CopiesScriptFilesWhere64BitDevicesAskForThem) {
  Release r;
  r.dir.put("from/ui/description.png", "d");
  PublishOptions o = r.options("1.0");
  o.mirrors.push_back("https://cdn.example.com/javascript");
  PublishReport report = publish(o);
  EXPECT_EQ(report.wideCopies, (std::vector<std::string>{"script64/main.lua", "ui/descript64ion.png"}));
  EXPECT_EQ(r.dir.read("out/1.0/script64/main.lua"), r.dir.read("out/1.0/script/main.lua"));
  EXPECT_EQ(r.dir.read("out/1.0/ui/descript64ion.png"), "d");
  auto manifest = inflateWhole(r.dir.read("out/1.0/md5fr_FR.zip"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->find("script64"), std::string::npos) << "the copies are no files of the release";
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_NE(report.warnings.back().find("https://cdn.example.com/javascript64"), std::string::npos)
      << report.warnings.back();

  // The copies belong to the folder: a republish keeps it, a spoilt copy is a difference.
  EXPECT_EQ(publish(o).versionOutcome, Outcome::Unchanged);
  r.dir.put("out/1.0/script64/main.lua", "return 64\n");
  try {
    publish(o);
    ADD_FAILURE() << "a spoilt 64-bit copy went unnoticed";
  } catch (const PublishRefusal& e) {
    EXPECT_NE(std::string(e.what()).find("changed: script64/main.lua"), std::string::npos) << e.what();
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
