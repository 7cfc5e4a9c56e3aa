/*
 * Starts the demo's servers on the sample release and plays the client against them over real
 * HTTP. The requests follow the path of a launch: a dead host, then a live one with the area list,
 * then a mirror lacking the manifest and one that has it. The settings file, the request log and
 * the tallies are then compared with exactly those requests, so an added or removed request
 * changes the expected counts. Last, the servers are destroyed and their folder has to be gone.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DemoServers.h"
#include "codec/Compression.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;

// Null means that no answer came at all, as from a host that is down. An error status such as 404
// still counts as an answer and is returned.
std::shared_ptr<httplib::Response> get(const std::string& base, const std::string& path) {
  httplib::Client c(base);
  c.set_connection_timeout(2);
  auto res = c.Get(path);
  return res ? std::make_shared<httplib::Response>(res.value()) : nullptr;
}

TEST(DemoServers, ServeTheReleaseWithTheFirstHostDownAndTheFirstMirrorWithoutTheManifest) {
  // Declared outside the block so that the path outlives the servers and can be checked after
  // their destruction.
  fs::path published;
  {
    DemoServers demo(fs::path(PREFLIGHT_SOURCE_DIR) / "examples", 3);
    published = demo.publishedDir();
    ASSERT_EQ(demo.hosts().size(), 2u);
    ASSERT_EQ(demo.mirrors().size(), 2u);
    const std::string areaList = "/arealist_com.example.vantrel_0.0.1.xml?_t=1";
    const std::string manifest = std::string("/") + kDemoResVersion + "/md5en_US.zip";

    // The host addresses end in "/serverlist", but the client takes only scheme, host and port.
    // The ending is cut off here and put back in front of the request path.
    std::string hostBase =
        demo.hosts()[0].substr(0, demo.hosts()[0].size() - std::string("/serverlist").size());
    EXPECT_EQ(get(hostBase, "/serverlist" + areaList), nullptr) << "the first host should be down";

    std::string upBase =
        demo.hosts()[1].substr(0, demo.hosts()[1].size() - std::string("/serverlist").size());
    auto doc = get(upBase, "/serverlist" + areaList);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->status, 200);
    EXPECT_NE(doc->body.find(">" + demo.mirrors()[0] + "," + demo.mirrors()[1] + "</resources>"),
              std::string::npos)
        << doc->body;

    EXPECT_EQ(get(demo.mirrors()[0], manifest)->status, 404);
    EXPECT_EQ(get(demo.mirrors()[0], std::string("/") + kDemoResVersion + "/game.zip")->status, 200);
    auto good = get(demo.mirrors()[1], manifest);
    ASSERT_TRUE(good);
    auto text = inflateWhole(good->body);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("text/demo/note-003.txt@"), std::string::npos);
    EXPECT_NE(text->find("game.zip@"), std::string::npos);

    nlohmann::json settings = nlohmann::json::parse(std::ifstream(demo.settingsFile()));
    EXPECT_EQ(settings["HOSTS"], nlohmann::json(demo.hosts()));
    EXPECT_EQ(settings["REPORTURL"], upBase + "/gamereport/client/");
    EXPECT_EQ(settings["LOCALETYPE"], "en_US");  // the sample's own values stay

    demo.stop();
    auto log = demo.requests();
    EXPECT_NE(
        std::find(log.begin(), log.end(), "mirror 1:        GET " + manifest + " 404 0 (listed as missing)"),
        log.end());

    // What each server answered, for the demo's closing table.
    auto tallies = demo.tallies();
    // Two servers, not four: the first host has none, and the second shares one with the second
    // mirror.
    ASSERT_EQ(tallies.size(), 2u);
    EXPECT_EQ(tallies[0].server, "mirror 1");
    EXPECT_EQ(tallies[0].requests, 2);
    // The missing manifest gave the 404 and game.zip the 200. The 404 had an empty body, so the
    // byte count is the size of game.zip alone.
    EXPECT_EQ(tallies[0].byStatus, (std::map<int, int>{{200, 1}, {404, 1}}));
    EXPECT_EQ(tallies[0].bytes, fs::file_size(published / kDemoResVersion / "game.zip"));
    EXPECT_EQ(tallies[1].server, "host 2/mirror 2");
    EXPECT_EQ(tallies[1].requests, 2);
    // The area list and the manifest, both found, whose two bodies add up to the bytes below.
    EXPECT_EQ(tallies[1].byStatus, (std::map<int, int>{{200, 2}}));
    EXPECT_EQ(tallies[1].bytes, doc->body.size() + good->body.size());
  }
  EXPECT_FALSE(fs::exists(published)) << "the temporary folder should go with the servers";
}

}  // namespace
}  // namespace preflight
