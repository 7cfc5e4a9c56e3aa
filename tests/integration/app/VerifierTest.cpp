/*
 * Checks verifyRelease against small releases that publish writes into two mirror folders, each
 * served by its own loopback server. A test builds a fresh Site, changes files in the served
 * folders or in a made-up device root, runs the verifier and compares the problems it reports with
 * what was changed. Ports are picked at run time, so expectations are built from the servers'
 * addresses or reduced to the letters a and b. File sizes and contents in Site are repeated in the
 * expected messages, so the two have to change together.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Publisher.h"
#include "StaticServer.h"
#include "Verifier.h"
#include "codec/Md5.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A release published twice, once per mirror's folder, each served by its own
// loopback server; the area list is read from mirror A's server.
struct Site {
  // Declared before the servers, so it is destroyed after them and the folders outlive whatever
  // serves them.
  TempDir dir;
  // Between them the files cover a path whose space and plus sign must survive being put in an
  // address, a language folder that a device drops when saving, and a script with a second, 64-bit
  // location. The 900 bytes of game.zip and the 5 of logo.png appear as numbers in expected
  // messages below.
  std::map<std::string, std::string> files = {
      {"game.zip", std::string(900, 'g')},
      {"script/main.lua", "return { v = 1 }\n"},
      {"text/en-US/news a+b.txt", "caf\xc3\xa9 news\n"},
      {"image/ui/logo.png", "PNG.."},
  };
  std::unique_ptr<StaticServer> a, b;
  std::string base;

  Site() {
    for (const auto& [path, content] : files) dir.put("from/" + path, content);
    // Both servers start before anything is published: the mirror addresses written into the
    // release contain the ports, which are known only once the servers run.
    a = serve("a");
    b = serve("b");
    base = address(*a);
    // Both folders get the same files and the same mirror list, so whichever one is spoilt later,
    // the other still holds the right copy.
    for (const char* m : {"a", "b"}) {
      PublishOptions o;
      o.from = dir / "from";
      o.out = dir / m;
      o.appVersion = "1.0";
      o.resVersion = "2.0";
      o.mirrors = {address(*a), address(*b)};
      publish(o);
    }
  }
  std::unique_ptr<StaticServer> serve(const std::string& root) {
    // The server starts on an empty folder; publish fills it afterwards.
    fs::create_directories(dir / root);
    StaticServerOptions o;
    o.root = dir / root;
    // Port 0 lets the system pick a free port, so parallel runs do not collide; address() reads
    // back the real one.
    o.port = 0;
    auto s = std::make_unique<StaticServer>(o);
    s->start();
    return s;
  }
  static std::string address(const StaticServer& s) { return "http://127.0.0.1:" + std::to_string(s.port()); }
  VerifyOptions options() const {
    VerifyOptions o;
    o.source = base;
    o.appVersion = "1.0";
    o.jobs = 3;
    return o;
  }
  std::string mirror(char m) const { return address(m == 'a' ? *a : *b); }
};

// One line per problem, in the report's order. It serves as failure output and, in the device
// test, as the exact text expected.
std::string problems(const VerifyReport& r) {
  std::string out;
  for (const auto& p : r.problems) out += p.where + ": " + p.path + ": " + p.what + "\n";
  return out;
}

TEST(Verifier, PassesAReleaseServedByEveryMirror) {
  Site s;
  std::vector<VerifyProgress> seen;
  VerifyOptions o = s.options();
  o.progress = [&](const VerifyProgress& p) { seen.push_back(p); };
  VerifyReport r = verifyRelease(o);
  EXPECT_TRUE(r.ok()) << problems(r);
  EXPECT_EQ(r.resVersion, "2.0");
  EXPECT_EQ(r.mirrors, (std::vector<std::string>{s.mirror('a'), s.mirror('b')}));
  EXPECT_EQ(r.files, s.files.size());
  // Each file once per mirror, and script/main.lua also where 64-bit devices ask.
  EXPECT_EQ(r.checks, 2 * (s.files.size() + 1));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().done, seen.back().total);

  // The folder before upload: its own version folder stands in for the mirrors.
  VerifyOptions folder = s.options();
  // A path here instead of an address. The count below is 5 and not 10, which shows that the
  // folder was checked once and the two mirrors were left alone.
  folder.source = s.dir / "a";
  VerifyReport local = verifyRelease(folder);
  EXPECT_TRUE(local.ok()) << problems(local);
  EXPECT_EQ(local.checks, s.files.size() + 1);

  // The folder's area list, not yet uploaded, with the mirrors it names: they
  // are checked, not the folder, and a file spoilt on one of them is found.
  s.dir.put("b/2.0/game.zip", std::string(900, 'h'));
  // The source is still folder a, which is intact, so the problem can only be found by fetching
  // from mirror b. The spoilt file keeps its 900 bytes, which leaves the digest as the only
  // difference.
  folder.mirrors = true;
  VerifyReport uploaded = verifyRelease(folder);
  EXPECT_EQ(uploaded.mirrors, (std::vector<std::string>{s.mirror('a'), s.mirror('b')}));
  ASSERT_EQ(uploaded.problems.size(), 1u) << problems(uploaded);
  EXPECT_EQ(uploaded.problems[0].where, s.mirror('b'));
  EXPECT_EQ(uploaded.problems[0].path, "game.zip");
}

// Each row spoils one thing and lists the complete set of problems it should cause, so a row also
// fails when the verifier reports something extra.
TEST(Verifier, FindsWhatIsMissingOrWrongOnEachMirror) {
  struct Case {
    const char* name;
    std::function<void(Site&)> spoil;
    std::vector<std::string> expected;  // "where|path|start of the problem"
  };
  const Case cases[] = {
      {"missing file",
       [](Site& s) { fs::remove(s.dir / "a/2.0/image/ui/logo.png"); },
       {"a|image/ui/logo.png|missing"}},
      {"wrong size",
       [](Site& s) { s.dir.put("b/2.0/game.zip", std::string(901, 'g')); },
       {"b|game.zip|wrong size: more than the listed 900 bytes"}},
      {"shorter",
       [](Site& s) { s.dir.put("a/2.0/image/ui/logo.png", "PNG"); },
       {"a|image/ui/logo.png|wrong size: 3 bytes, listed 5"}},
      {"wrong md5 on one mirror only",
       [](Site& s) { s.dir.put("b/2.0/game.zip", std::string(900, 'h')); },
       {"b|game.zip|wrong MD5: " + md5Hex(std::string(900, 'h')) + ", listed " +
        md5Hex(std::string(900, 'g'))}},
      {"64-bit copy missing",
       [](Site& s) { fs::remove(s.dir / "a/2.0/script64/main.lua"); },
       {"a|script64/main.lua|where 64-bit iPhones and iPads ask for script/main.lua: missing"}},
      {"compressed kind served plain",
       [](Site& s) { s.dir.put("a/2.0/script/main.lua", "return { v = 1 }\n"); },
       {"a|script/main.lua|does not inflate"}},
      {"manifest does not inflate",
       [](Site& s) { s.dir.put("b/2.0/md5en_US.zip", "not zlib"); },
       {"b|md5en_US.zip|the manifest does not inflate"}},
      {"manifest missing",
       [](Site& s) { fs::remove(s.dir / "a/2.0/md5en_US.zip"); },
       {"a|md5en_US.zip|the manifest is missing"}},
      {"area list does not parse",
       [](Site& s) { s.dir.put("a/serverlist/arealist_com.example.vantrel_1.0.xml", "<resources>"); },
       {"area list|/serverlist/arealist_com.example.vantrel_1.0.xml|does not parse as the launcher reads it: "
        "unclosed resources"}},
      {"two resources elements: the last counts, as in the launcher",
       [](Site& s) {
         // Nothing was published as 9.9. Were the first element used, its files would be missing
         // too; a single expected problem shows that the checks went on with 2.0.
         s.dir.put("a/serverlist/arealist_com.example.vantrel_1.0.xml",
                   "<resources resversion=\"9.9\" appversion=\"1.0\">" + s.mirror('a') +
                       "</resources><resources resversion=\"2.0\" appversion=\"1.0\">" + s.mirror('a') +
                       "</resources>");
       },
       {"area list|/serverlist/arealist_com.example.vantrel_1.0.xml|has 2 top-level resources elements"}},
      {"mirror the client cannot fetch",
       [](Site& s) {
         // The bad address is reported once and mirror b is still checked, without a problem of
         // its own.
         s.dir.put(
             "a/serverlist/arealist_com.example.vantrel_1.0.xml",
             "<resources resversion=\"2.0\" appversion=\"1.0\">ftp://x," + s.mirror('b') + "</resources>");
       },
       {"area list|/serverlist/arealist_com.example.vantrel_1.0.xml|mirror \"ftp://x\" is not an absolute"}},
  };
  for (const auto& c : cases) {
    // A new site for each row keeps one row's damage out of the next.
    Site s;
    c.spoil(s);
    VerifyReport r = verifyRelease(s.options());
    std::vector<std::string> got;
    for (const auto& p : r.problems) {
      // Mirror addresses hold ports that change from run to run, so they become a or b; other
      // places, such as "area list", stay as they are.
      std::string where = p.where == s.mirror('a') + "" ? "a" : p.where == s.mirror('b') ? "b" : p.where;
      std::string path = p.path.rfind(s.base, 0) == 0 ? p.path.substr(s.base.size()) : p.path;
      got.push_back(where + "|" + path + "|" + p.what);
    }
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name << ":\n" << problems(r);
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].rfind(c.expected[i], 0), 0u) << c.name << ": " << got[i];
  }
}

// A device root as a finished update leaves it: files under their save paths,
// md5.txt recording both paths.
void makeDevice(const Site& s, const fs::path& root) {
  std::string md5;
  for (const auto& [path, content] : s.files) {
    // The language folder is dropped on the device: text/en-US/news a+b.txt is saved as text/news
    // a+b.txt.
    std::string save = path == "text/en-US/news a+b.txt" ? "text/news a+b.txt" : path;
    // TempDir takes paths relative to its own folder, so the full device path is converted first.
    s.dir.put((root / save).lexically_relative(s.dir.path()).string(), content);
    std::string value = md5Hex(content) + "_" + std::to_string(content.size());
    // A record is path@md5_size ended by a carriage return, with no newline.
    md5 += path + "@" + value + "\r";
    if (save != path) md5 += save + "@" + value + "\r";
  }
  s.dir.put((root / "md5.txt").lexically_relative(s.dir.path()).string(), md5);
}

TEST(Verifier, ComparesADeviceWithTheRelease) {
  Site s;
  fs::path device = s.dir / "device";
  makeDevice(s, device);
  VerifyOptions o = s.options();
  o.device = device;
  VerifyReport r = verifyRelease(o);
  EXPECT_TRUE(r.ok()) << problems(r);
  EXPECT_TRUE(r.deviceChecked);

  // Still 5 bytes, so the size check passes and the MD5 has to catch it.
  s.dir.put("device/image/ui/logo.png", "PNG!!");
  fs::remove(device / "game.zip");
  std::string md5 = s.dir.read("device/md5.txt");
  // Renames just the record of the saved path. The file itself and the record under its published
  // path remain, so the one thing wrong is that the saved path has no record.
  md5.replace(md5.find("text/news a+b.txt@"), std::string("text/news a+b.txt@").size(), "text/old.txt@");
  s.dir.put("device/md5.txt", md5);
  r = verifyRelease(o);
  // The whole text is compared, so the order of the problems, here sorted by path, is part of what
  // is tested.
  EXPECT_EQ(problems(r),
            "device: game.zip: missing\n"
            "device: image/ui/logo.png: wrong MD5: " +
                md5Hex("PNG!!") + ", listed " + md5Hex("PNG..") +
                "\n"
                "device: text/news a+b.txt: md5.txt has no record of it\n");
}

}  // namespace
}  // namespace preflight
