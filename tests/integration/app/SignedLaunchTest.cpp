// A launch of the sample app with PUBLICKEYS set, through the real HTTP client
// against a loopback server: hosts and mirrors that serve a forged or an
// unsigned area list and manifest are refused with their reason, and the
// signed ones on the last host and mirror are used.
#include <gtest/gtest.h>

#include "Publisher.h"
#include "RecordingServer.h"
#include "ReleaseConfig.h"
#include "codec/Compression.h"
#include "platform/ScriptHost.h"
#include "platform/desktop/Ed25519Signer.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::contains;
using testing::TempDir;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(SignedLaunch, ForgedAndUnsignedDocumentsAreRefusedAndTheSignedOnesUsed) {
  TempDir dir;
  const fs::path examples = fs::path(PREFLIGHT_SOURCE_DIR) / "examples";
  Ed25519KeyPair key = Ed25519Signer::generate();
  dir.put("key.pem", key.privateKeyPem);

  testing::RecordingServer server(dir / "www");
  const std::string& base = server.base();

  // One signed release, served three times: as published under good/, with
  // altered documents under forged/ and without signatures under unsigned/.
  PublishOptions po = readReleaseConfig(examples / "release.json");
  po.from = examples / "release";
  po.out = dir / "www/good";
  po.mirrors = {base + "/forged", base + "/unsigned", base + "/good"};
  po.signKey = dir / "key.pem";
  PublishReport report = publish(po);
  ASSERT_EQ(report.signatures.size(), 2u);
  fs::copy(dir / "www/good", dir / "www/forged", fs::copy_options::recursive);
  fs::copy(dir / "www/good", dir / "www/unsigned", fs::copy_options::recursive);
  const std::string areaList = "serverlist/" + report.areaList.filename().string();
  const std::string manifest = po.resVersion + "/" + report.manifest.filename().string();
  fs::remove(dir / ("www/unsigned/" + areaList + ".sig"));
  fs::remove(dir / ("www/unsigned/" + manifest + ".sig"));
  // The forged area list sends devices to the forged mirror only; the forged
  // manifest lists a file of other content. Both keep the real signatures.
  dir.put("www/forged/" + areaList,
          replaced(dir.read("www/forged/" + areaList),
                   base + "/forged," + base + "/unsigned," + base + "/good", base + "/forged"));
  std::optional<std::string> text = inflateWhole(dir.read("www/forged/" + manifest));
  ASSERT_TRUE(text);
  std::string forgedText = *text;
  std::size_t at = forgedText.find("@");
  forgedText.replace(at + 1, 32, std::string(32, 'f'));
  dir.put("www/forged/" + manifest, deflateWhole(forgedText));

  testing::ProcessResult r = testing::runSampleApp(
      dir,
      {{"HOSTS", {base + "/forged/serverlist", base + "/unsigned/serverlist", base + "/good/serverlist"}},
       {"REPORTURL", base + "/gamereport/client/"},
       {"PUBLICKEYS", {key.publicKeyHex}}});
  server.stop();
  EXPECT_EQ(r.code, kExitNormal) << r.err;
  EXPECT_TRUE(contains(r.out, "Sample game 1.1 started")) << r.out;
  for (const char* where : {"/forged/", "/unsigned/"}) {
    SCOPED_TRACE(where);
    const char* why =
        std::string(where) == "/forged/" ? "matches none of the 1 public keys" : "answered status 404";
    for (const std::string& document :
         {"area list " + base + where + areaList, "manifest " + base + where + manifest}) {
      // The refused document's line names it and the reason.
      std::size_t found = r.err.find(document);
      ASSERT_NE(found, std::string::npos) << r.err;
      std::string rest = r.err.substr(found, r.err.find('\n', found) - found);
      EXPECT_TRUE(contains(rest, "refused")) << rest;
      EXPECT_TRUE(contains(rest, why)) << rest;
    }
  }
  // Every file came from the signed mirror.
  std::size_t files = 0;
  for (const std::string& line : server.requests()) {
    bool versionFolder = contains(line, "/" + po.resVersion + "/");
    if (!versionFolder || contains(line, ".sig") || contains(line, manifest)) continue;
    EXPECT_TRUE(contains(line, "/good/")) << line;
    ++files;
  }
  EXPECT_EQ(files, report.records.size());
}

}  // namespace
}  // namespace preflight
