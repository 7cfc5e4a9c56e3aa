// A launch of the sample app against a release published with --verify-files,
// through the real HTTP client and a loopback server: the first mirror serves
// a damaged copy of two files (one stored as served, one of a compressed
// kind) with the right sizes; both are refused with both digests and fetched
// from the second mirror.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "RecordingServer.h"
#include "codec/Compression.h"
#include "codec/Md5.h"
#include "platform/ScriptHost.h"

namespace preflight {
namespace {

using testing::contains;

TEST(VerifiedLaunch, FilesDamagedOnTheFirstMirrorAreFetchedFromTheNext) {
  testing::TempDir dir;
  const std::filesystem::path examples = std::filesystem::path(PREFLIGHT_SOURCE_DIR) / "examples";
  testing::RecordingServer server(dir / "www");
  const std::string& base = server.base();

  testing::ProcessResult published =
      testing::runPreflight({"publish", "--release", (examples / "release.json").string(), "--from",
                             (examples / "release").string(), "--out", dir / "www/good", "--mirror",
                             base + "/bad", "--mirror", base + "/good", "--verify-files"},
                            dir, std::chrono::seconds(30));
  ASSERT_EQ(published.code, 0) << published.err;
  std::filesystem::copy(dir / "www/good", dir / "www/bad", std::filesystem::copy_options::recursive);

  // Same sizes, other bytes: only the digests tell them apart.
  const std::string png = "image/ui/login/logo.png", lua = "script/events.lua";
  const std::string rightPng = dir.read("www/good/1.1.0/" + png);
  std::string badPng = rightPng;
  badPng[badPng.size() / 2] = static_cast<char>(badPng[badPng.size() / 2] ^ 0x55);
  dir.put("www/bad/1.1.0/" + png, badPng);
  std::optional<std::string> rightLua = inflateWhole(dir.read("www/good/1.1.0/" + lua));
  ASSERT_TRUE(rightLua && !rightLua->empty());
  std::string badLua = *rightLua;
  badLua.back() = badLua.back() == ' ' ? '\n' : ' ';
  dir.put("www/bad/1.1.0/" + lua, deflateWhole(badLua));

  testing::ProcessResult r = testing::runSampleApp(
      dir, {{"HOSTS", {base + "/good/serverlist"}}, {"REPORTURL", base + "/gamereport/client/"}});
  server.stop();
  EXPECT_EQ(r.code, kExitNormal) << r.err;
  EXPECT_TRUE(contains(r.out, "Sample game 1.1 started")) << r.out;

  const std::string root = "device/0.0.1cached_res/";
  EXPECT_EQ(dir.read(root + png), rightPng);
  EXPECT_EQ(dir.read(root + lua), *rightLua);
  std::string md5txt = dir.read(root + "md5.txt");
  EXPECT_TRUE(contains(md5txt, png + "@" + md5Hex(rightPng) + "_" + std::to_string(rightPng.size())))
      << md5txt;
  EXPECT_TRUE(contains(md5txt, lua + "@" + md5Hex(*rightLua) + "_" + std::to_string(rightLua->size())))
      << md5txt;
  for (const auto& [path, bad, right] : {std::tuple{png, md5Hex(badPng), md5Hex(rightPng)},
                                         std::tuple{lua, md5Hex(badLua), md5Hex(*rightLua)}}) {
    SCOPED_TRACE(path);
    std::size_t at = r.err.find(base + "/bad/1.1.0/" + path + ": not saved");
    ASSERT_NE(at, std::string::npos) << r.err;
    std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_TRUE(contains(line, bad) && contains(line, right)) << line;
  }
  // The two damaged files came once from each mirror, the rest from the first only.
  std::map<std::string, int> fromBad, fromGood;
  for (const std::string& line : server.requests()) {
    if (!contains(line, "/1.1.0/") || contains(line, "/1.1.0/md5")) continue;
    for (const std::string& path : {png, lua, std::string("game.zip")}) {
      if (contains(line, "/bad/1.1.0/" + path + " ")) ++fromBad[path];
      if (contains(line, "/good/1.1.0/" + path + " ")) ++fromGood[path];
    }
  }
  EXPECT_EQ(fromBad, (std::map<std::string, int>{{png, 1}, {lua, 1}, {"game.zip", 1}}));
  EXPECT_EQ(fromGood, (std::map<std::string, int>{{png, 1}, {lua, 1}}));
}

}  // namespace
}  // namespace preflight
