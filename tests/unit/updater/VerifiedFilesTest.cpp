// VERIFYFILES: each saved file's MD5 against its manifest record, with a body
// that does not match fetched again from the next mirror.
#include <gtest/gtest.h>

#include <set>

#include "UpdaterScenario.h"
#include "updater/BodyCheck.h"

namespace preflight::test {
namespace {

using sim::SimHttpAnswer;

// The mirrors differ only in their path, so the address of a request tells which one was asked.
const std::string kA = "http://127.0.0.1:8801/a", kB = "http://127.0.0.1:8801/b",
                  kC = "http://127.0.0.1:8801/c";

// The log's lines while it lives.
struct LogLines {
  // The sink holds a pointer to this object, so it has to stay where it was built. Build it after
  // the UpdaterScenario, whose constructor silences the log and would drop this sink.
  LogLines() {
    log::setSink([this](const std::string& line) { lines.push_back(line); });
  }
  // Replaces the sink before the lines it writes to are gone.
  ~LogLines() { log::silence(); }
  // The first line holding every part, or "".
  std::string find(const std::vector<std::string>& parts) const {
    // The parts may stand in any order within the line, but all of them must be in the same line.
    for (const std::string& line : lines) {
      bool all = true;
      for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
      if (all) return line;
    }
    return "";
  }
  std::vector<std::string> lines;
};

// Lets the tests compare manifests by their parsed records instead of by their raw text.
ManifestMap tableOf(const std::string& manifestText) {
  ManifestMap table;
  md52table(table, manifestText);
  return table;
}

// The mirrors asked for the path, in the order asked.
std::vector<std::string> mirrorsAsked(const UpdaterScenario& s, const std::string& path) {
  // A mirror asked twice is listed twice, so the tests see the number of attempts as well as their
  // order.
  std::vector<std::string> out;
  for (const sim::SimHttpRecord& r : s.fetches()) {
    for (const std::string& m : {kA, kB, kC}) {
      if (r.url == s.folder(m) + path) out.push_back(m);
    }
  }
  return out;
}

// Temporaries of a save left in the download root.
std::vector<std::string> leftovers(const UpdaterScenario& s) {
  std::vector<std::string> out;
  // The directory iterator throws on a missing directory, and a run that saved nothing may not
  // have made the root.
  if (!std::filesystem::exists(s.root())) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(s.root())) {
    if (e.path().filename().string().find(".part") != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

// Mirrors a, b and c; a has no manifest, so b serves it. Each mirror serves
// every file, the one given with other bytes of the same size on `corruptOn`.
void serveThreeMirrors(UpdaterScenario& s, const std::vector<ServedFile>& files, const ServedFile& corrupt,
                       const std::set<std::string>& corruptOn) {
  s.setMirrors(kA + "," + kB + "," + kC);
  // The failed manifest request moves the updater on to b, which is why the expected file requests
  // start at b and reach a only by wrapping around.
  s.sim.http.on(s.folder(kA) + "md5en_US.zip").always(SimHttpAnswer::withStatus(404));
  s.serveManifest(UpdaterScenario::manifestOf(files), kB);
  for (const std::string& m : {kA, kB, kC}) {
    std::vector<ServedFile> served = files;
    // Only the content changes; the manifest above was built from the right files, so the served
    // body disagrees with its record.
    if (corruptOn.count(m)) {
      for (ServedFile& f : served) {
        if (f.path == corrupt.path) f.content = corrupt.content;
      }
    }
    s.serveFiles(served, m);
  }
}

TEST(VerifiedFiles, ACorruptBodyIsFetchedFromTheNextMirrorWrappingAround) {
  // Right and wrong bodies have equal lengths, 16 bytes for the picture and 14 for the script. A
  // size check alone would accept both, so a refusal can come only from the digest.
  const ServedFile plain{"res/a.png", "right bytes of a"}, plainBad{"res/a.png", "WRONG bytes of a"};
  const ServedFile lua{"script/x.lua", "return 'right'"}, luaBad{"script/x.lua", "return 'wrong'"};
  struct Case {
    const char* what;
    ServedFile right, corrupt;
    // Chooses who inflates a compressed body, the HTTP client while it writes the file or the
    // updater afterwards. The digest has to be checked on both ways.
    bool clientUnzips;
    std::set<std::string> corruptOn;
    std::vector<std::string> asked;
  } cases[] = {
      {"stored as served, one mirror corrupt", plain, plainBad, true, {kB}, {kB, kC}},
      {"stored as served, wraps around to the first mirror", plain, plainBad, true, {kB, kC}, {kB, kC, kA}},
      {"compressed kind inflated by the client", lua, luaBad, true, {kB}, {kB, kC}},
      {"compressed kind inflated here", lua, luaBad, false, {kB, kC}, {kB, kC, kA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdaterScenario s;
    LogLines log;
    s.settings.set("VERIFYFILES", "1");  // as the area list's config element leaves it
    s.sim.http.setOffersUnzipToFile(c.clientUnzips);
    const std::vector<ServedFile> files = {c.right, {"res/other.png", "other"}, {"cfg/b.txt", "text"}};
    serveThreeMirrors(s, files, c.corrupt, c.corruptOn);
    s.start();
    s.runFor(20);

    EXPECT_EQ(mirrorsAsked(s, c.right.path), c.asked);
    for (const ServedFile& f : files) {
      EXPECT_EQ(s.saved(f.path), f.content) << f.path;
      // A refusal moves only the file concerned to another mirror; its neighbours are still asked
      // for once, from b.
      if (f.path != c.right.path) {
        EXPECT_EQ(mirrorsAsked(s, f.path), std::vector<std::string>{kB}) << f.path;
      }
    }
    EXPECT_EQ(s.count("success"), 1);
    EXPECT_TRUE(s.alertTimes.empty());
    EXPECT_TRUE(leftovers(s).empty());
    // Each refusal is logged with the address (so the mirror) and both digests.
    for (const std::string& m : c.corruptOn) {
      EXPECT_NE(log.find({s.folder(m) + c.right.path, md5Hex(c.corrupt.content), md5Hex(c.right.content)}),
                "")
          << m;
    }
    // Writes the records that are not yet in the local manifest, so that the saved text can be
    // compared with the whole release.
    s.updater->updateFinalResInfo();
    EXPECT_EQ(tableOf(s.saved("md5.txt")), tableOf(UpdaterScenario::manifestOf(files)));
  }
}

TEST(VerifiedFiles, CorruptOnEveryMirrorReachesTheLimitAndIsNeverSavedOrRecorded) {
  UpdaterScenario s;
  s.settings.set("VERIFYFILES", true);
  s.setMirrors(kA + "," + kB);
  s.serveManifest(UpdaterScenario::manifestOf({{"res/a.png", "right bytes of a"}}), kA);
  // With the same wrong bytes on both mirrors no attempt can succeed, so the run must end in the
  // alert and not in a loop.
  for (const std::string& m : {kA, kB}) s.serveFiles({{"res/a.png", "WRONG bytes of a"}}, m);
  s.start();
  s.runFor(60);

  EXPECT_EQ(s.alertTimes.size(), 1u);
  ASSERT_TRUE(s.sim.device.pendingAlert());
  // The step after the tenth failure still saw nine: eleven attempts, taking
  // the two mirrors in turn.
  std::vector<std::string> asked = mirrorsAsked(s, "res/a.png");
  ASSERT_EQ(asked.size(), 11u);
  // The manifest came from a, so the even attempts, counted from 0, go to a and the odd ones to b;
  // the eleventh, number 10, is at a again.
  for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], i % 2 == 0 ? kA : kB) << i;
  EXPECT_EQ(s.count("success"), 0);
  EXPECT_EQ(s.saved("res/a.png"), "<missing>");
  EXPECT_EQ(s.updater->scheduler().localManifest().count("res/a.png"), 0u);

  s.sim.device.press(2);  // Quit
  EXPECT_TRUE(s.sim.script.exited());
  // Even the final write after quitting must not bring in a record for the refused file, since the
  // next launch would then take it as present.
  s.updater->updateFinalResInfo();
  EXPECT_EQ(tableOf(s.saved("md5.txt")).count("res/a.png"), 0u);
  EXPECT_EQ(s.saved("res/a.png"), "<missing>");
  EXPECT_TRUE(leftovers(s).empty());
}

// Mirror b holds the right files, yet it must not be asked: with the check off, a body from a with
// the right size is accepted. An absent setting counts as off, like "0" and false.
TEST(VerifiedFiles, SwitchedOffABodyOfTheRightSizeIsSavedAsServed) {
  const Value settings[] = {Value(), Value("0"), Value(false)};
  for (const Value& setting : settings) {
    SCOPED_TRACE(setting.toText());
    UpdaterScenario s;
    if (!setting.isAbsent()) s.settings.set("VERIFYFILES", setting);
    s.setMirrors(kA + "," + kB);
    const std::vector<ServedFile> files = {{"res/a.png", "right bytes of a"},
                                           {"script/x.lua", "return 'right'"}};
    s.serveManifest(UpdaterScenario::manifestOf(files), kA);
    s.serveFiles({{"res/a.png", "WRONG bytes of a"}, {"script/x.lua", "return 'wrong'"}}, kA);
    s.serveFiles(files, kB);
    s.start();
    s.runFor(20);

    EXPECT_EQ(s.saved("res/a.png"), "WRONG bytes of a");
    EXPECT_EQ(s.saved("script/x.lua"), "return 'wrong'");
    for (const ServedFile& f : files) {
      EXPECT_EQ(mirrorsAsked(s, f.path), std::vector<std::string>{kA}) << f.path;
      // The local record takes the value from the release's manifest, not one computed from the
      // bytes saved. A missing record reads as "" and fails here.
      EXPECT_EQ(s.updater->scheduler().localManifest().get(f.path).value_or(""),
                UpdaterScenario::valueOf(f.content));
    }
    EXPECT_EQ(s.count("success"), 1);
  }
}

// A record is a digest and a size joined by "_". The size is compared first: 4 bytes against a
// recorded 3 gives the size message even though the digest matches. Hex digits match in either
// case, and an empty digest is refused as not taken instead of passing. With the check off the
// digest part is ignored, so "sum_3" accepts 3 bytes.
TEST(VerifiedFiles, TheDigestIsComparedAfterTheSize) {
  const std::string md5 = md5Hex("abc");  // 900150983cd24fb0d6963f7d28e17f72
  std::string upper = md5;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    std::string value;
    bool digest;
    std::uint64_t written;
    std::string md5;
    std::string why;  // "" when it holds the file
  } cases[] = {
      {"same digest", md5 + "_3", true, 3, md5, ""},
      {"record in upper case", upper + "_3", true, 3, md5, ""},
      {"other digest", md5 + "_3", true, 3, md5Hex("abd"),
       "its MD5 is " + md5Hex("abd") + " where its record gives " + md5},
      {"a record's checksum that is no MD5", "sum_3", true, 3, md5,
       "its MD5 is " + md5 + " where its record gives sum"},
      {"no digest taken", md5 + "_3", true, 3, "", "its MD5 could not be taken"},
      {"size first", md5 + "_3", true, 4, md5, "its body has 4 bytes where its record gives 3"},
      {"not checked when off", "sum_3", false, 3, md5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BodyCheck(c.value, BodyForm::AsStored, c.digest ? DigestCheck::On : DigestCheck::Off)
                  .mismatch(c.written, c.md5),
              c.why)
        << c.what;
  }
  // For a deflated body the digest is that of the inflated bytes, and the message has to say so.
  EXPECT_EQ(BodyCheck(md5 + "_3", BodyForm::Deflated, DigestCheck::On).mismatch(3, md5Hex("x")),
            "its inflated bytes have MD5 " + md5Hex("x") + " where its record gives " + md5);
}

}  // namespace
}  // namespace preflight::test
