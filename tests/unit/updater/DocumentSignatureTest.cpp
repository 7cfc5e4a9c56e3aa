// Signed manifests: PUBLICKEYS read from the settings, signature files checked
// before the manifest is inflated, and a refused manifest costing its mirror
// its turn.
#include <gtest/gtest.h>

#include "UpdaterScenario.h"
#include "support/SimSignatures.h"
#include "updater/DocumentSignature.h"

namespace preflight::test {
namespace {

using sim::SimHttpAnswer;

using preflight::testing::hexOf;
const std::string& kKey = preflight::testing::kSimKey;
const std::string& kOtherKey = preflight::testing::kOtherSimKey;
// Defaults to the key that most tests put into PUBLICKEYS; passing kOtherKey gives a well-formed
// signature that this key does not match.
std::string signatureFile(const std::string& document, const std::string& key = kKey) {
  return preflight::testing::simSignatureFile(document, key);
}

TEST(DocumentSignatureTest, KeysFromTheSettingAndSignatureFilesAreReadStrictly) {
  const std::string document = "md5 bytes";
  // keys goes into PUBLICKEYS, and fault is a piece of the expected message, with nullptr for a
  // signature that must be accepted.
  struct Case {
    const char* name;
    Value keys;
    std::string signatureFile;
    bool required;
    const char* fault;  // nullptr: accepted
  };
  // The text " , " holds no entry once split and trimmed, so nothing is required. The last row
  // does have entries, none of them usable: signatures stay required and the document is refused,
  // so a mistyped key does not turn the check off.
  const Case cases[] = {
      {"no setting: nothing required", Value(), "", false, "matches none"},
      {"blank text: nothing required", Value(" , "), "", false, "matches none"},
      {"one key in a list", TextList{hexOf(kKey)}, signatureFile(document), true, nullptr},
      {"second of two keys in a text", Value(hexOf(kOtherKey) + ", " + hexOf(kKey)), signatureFile(document),
       true, nullptr},
      {"upper-case hex, spaces around the signature", TextList{hexOf(kKey)},
       "  " +
           [&] {
             std::string s = signatureFile(document);
             // toupper is defined for unsigned char values and EOF, hence the cast before the
             // call.
             for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return s;
           }(),
       true, nullptr},
      {"signed by another key", TextList{hexOf(kKey)}, signatureFile(document, kOtherKey), true,
       "matches none of the 1 public keys"},
      {"signature of another document", TextList{hexOf(kKey)}, signatureFile("md5 bytez"), true,
       "matches none"},
      {"empty signature file", TextList{hexOf(kKey)}, "", true, "not 128 hexadecimal digits"},
      {"truncated signature", TextList{hexOf(kKey)}, signatureFile(document).substr(0, 126), true,
       "not 128 hexadecimal digits"},
      {"oversized signature file", TextList{hexOf(kKey)}, std::string(5000, 'a'), true, "too long"},
      {"only broken keys still require signatures", Value("xyz," + hexOf(kKey).substr(2)),
       signatureFile(document), true, "no valid public key"},
  };
  sim::SimSignatureVerifier verifier;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    // An absent value is left out, so the first row really runs without the setting.
    if (!c.keys.isAbsent()) settings.set("PUBLICKEYS", c.keys);
    DocumentSignature signature(settings, &verifier);
    EXPECT_EQ(signature.required(), c.required);
    // Where nothing is required, fault() is not asked at all.
    if (!c.required) continue;
    std::optional<std::string> fault = signature.fault(document, c.signatureFile);
    if (!c.fault) {
      EXPECT_EQ(fault, std::nullopt);
    } else {
      ASSERT_TRUE(fault.has_value());
      EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
    }
  }

  Settings settings;
  settings.set("PUBLICKEYS", TextList{hexOf(kKey)});
  // Keys are set but there is no verifier: a correctly signed document is refused too, instead of
  // passing unchecked.
  EXPECT_EQ(DocumentSignature(settings, nullptr).fault(document, signatureFile(document)),
            "this platform cannot check signatures");
  // The suffix belongs to the path, so it goes in front of the query and ?_t=5 stays intact.
  EXPECT_EQ(DocumentSignature::signatureUrl("http://h/serverlist/arealist_b_1.xml?_t=5"),
            "http://h/serverlist/arealist_b_1.xml.sig?_t=5");
  EXPECT_EQ(DocumentSignature::signatureUrl("http://m/1.0.5/md5en_US.zip"),
            "http://m/1.0.5/md5en_US.zip.sig");
}

// Runs the whole updater against simulated mirrors with one public key set. Tests give a mirror
// its manifest and signature answer, start the updater, and read the outcome from saved files,
// recorded fetches and log lines.
class SignedManifestTest : public ::testing::Test, public UpdaterScenario {
 protected:
  SignedManifestTest() {
    settings.set("PUBLICKEYS", TextList{hexOf(kKey)});
    log::setSink([this](const std::string& line) { logLines.push_back(line); });
  }
  // The sink writes into logLines through this, so logging is silenced before the vector goes
  // away.
  ~SignedManifestTest() override { log::silence(); }

  // The mirror's manifest, and beside it what its signature route answers.
  void serveSignedManifest(const std::vector<ServedFile>& files, const std::string& mirror,
                           std::optional<SimHttpAnswer> signatureAnswer) {
    // The signature covers these deflated bytes, not the manifest text. signedBody deflates the
    // same file list again, so both calls must yield identical bytes for the check to pass.
    std::string body = deflateWhole(manifestOf(files));
    sim.http.on(folder(mirror) + "md5en_US.zip").always(SimHttpAnswer::ok(body));
    if (signatureAnswer) sim.http.on(folder(mirror) + "md5en_US.zip.sig").always(*signatureAnswer);
    serveFiles(files, mirror);
  }
  std::string signedBody(const std::vector<ServedFile>& files, const std::string& key = kKey) {
    return signatureFile(deflateWhole(manifestOf(files)), key);
  }
  // Counts lines, not occurrences: find compares to true or false, adding 1 or 0 for each line.
  int logged(const std::string& piece) const {
    int n = 0;
    for (const std::string& line : logLines) n += line.find(piece) != std::string::npos;
    return n;
  }

  std::vector<std::string> logLines;
};

TEST_F(SignedManifestTest, UnsignedForgedAndAlteredManifestsCostTheirMirrorsTurn) {
  const std::string a = "http://127.0.0.1:8801/a", b = "http://127.0.0.1:8801/b",
                    c = "http://127.0.0.1:8801/c", d = "http://127.0.0.1:8801/d";
  // The order in the list is the order of turns, so d is reached after a, b and c have been
  // refused.
  setMirrors(a + "," + b + "," + c + "," + d);
  // Mirrors a, b and c serve this same manifest and differ just in their signature answer. The
  // good list has other files, so its signature does not fit the body c serves.
  const std::vector<ServedFile> evil = {{"script/main.lua", "os.execute('rm -rf /')"}};
  const std::vector<ServedFile> good = {{"script/main.lua", "print('hi')"}, {"res/a.png", "png"}};
  serveSignedManifest(evil, a, std::nullopt);                                    // unsigned: no answer
  serveSignedManifest(evil, b, SimHttpAnswer::ok(signedBody(evil, kOtherKey)));  // someone else's key
  serveSignedManifest(evil, c, SimHttpAnswer::ok(signedBody(good)));  // a signature of another body
  serveSignedManifest(good, d, SimHttpAnswer::ok(signedBody(good)));
  start();
  runFor(30);

  EXPECT_EQ(count("state"), 4);
  EXPECT_EQ(updater->fetch().folderUrl(), folder(d));
  EXPECT_EQ(saved("script/main.lua"), "print('hi')");
  EXPECT_EQ(saved("res/a.png"), "png");
  EXPECT_EQ(count("success"), 1);
  for (const std::string& mirror : {a, b, c}) {
    // Refusal comes before any listed file is requested, so no script fetch may reach these
    // mirrors.
    EXPECT_TRUE(fetchesOf("script/main.lua", mirror).empty()) << mirror;
    EXPECT_EQ(logged("manifest " + folder(mirror) + "md5en_US.zip refused: "), 1) << mirror;
  }
  EXPECT_EQ(logged("md5en_US.zip.sig could not be fetched"), 1);
  // Mirrors b and c both end in this message, one through a foreign key and one through a foreign
  // body; with the failed fetch from a that makes the three refusals.
  EXPECT_EQ(logged("matches none of the 1 public keys"), 2);
  // The mirror after a refused one gets its turn a second later, as after any failure.
  EXPECT_NEAR(fetchesOf("md5en_US.zip", b)[0].startTime, 1, 1e-9);
  // The user is not alerted as long as a later mirror delivers; the next test covers the case
  // where none is left.
  EXPECT_TRUE(alertTimes.empty());
}

TEST(SignedManifestAnswersTest, ASignatureThatCannotBeFetchedIsTheMirrorsFailure) {
  const std::vector<ServedFile> files = {{"res/a.png", "png"}};
  const std::string body = deflateWhole(UpdaterScenario::manifestOf(files));
  // The first answer carries a signature that would match, so it shows that the 404 status decides
  // and the body is not used.
  const std::pair<const char*, SimHttpAnswer> cases[] = {
      {"not found, with a valid signature as its body", SimHttpAnswer::withStatus(404, signatureFile(body))},
      {"transport failure", SimHttpAnswer::failure(7)},
      {"never answers", SimHttpAnswer::silent()},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    // A new scenario for each answer keeps alerts, events and saved files from one case out of the
    // next.
    UpdaterScenario t;
    t.settings.set("PUBLICKEYS", TextList{hexOf(kKey)});
    t.serveFiles(files);
    t.sim.http.on(t.folder() + "md5en_US.zip").always(SimHttpAnswer::ok(body));
    t.sim.http.on(t.folder() + "md5en_US.zip.sig").always(answer);
    t.start();
    // Long enough for the unanswered request to be given up as well, since that case expects the
    // same alert.
    t.runFor(40);
    ASSERT_EQ(t.alertTimes.size(), 1u) << "the only mirror failed: the mirror alert";
    // The manifest itself arrived with status 200, yet without its signature no download may begin
    // and nothing is saved.
    EXPECT_EQ(t.count("downloadStart"), 0);
    EXPECT_EQ(t.saved("res/a.png"), "<missing>");
  }
}

}  // namespace
}  // namespace preflight::test
