// Closing the window of `preflight run --window` in the middle of a download
// (SDL's dummy video driver, the demo's loopback servers): the run ends with
// 130 and md5.txt records every file saved by then, as after SIGINT, so the
// next launch fetches only the rest.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "DemoServers.h"
#include "RunCommand.h"
#include "platform/ScriptHost.h"
#include "support/TempDir.h"
#include "updater/Manifest.h"

namespace preflight {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::string_view kStaged = ".part-staged";

// The files saved in the download root, by path from it: under their real
// names, and with `staged` also those checked but not yet moved in (under
// their name and kStaged). Bodies still arriving are left out.
std::vector<std::string> savedUnder(const fs::path& root, bool staged = false) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root, ec).string();
    if (!it->is_regular_file(ec) || rel == "md5.txt") continue;
    if (rel.find(".part") == std::string::npos) {
      out.push_back(rel);
    } else if (staged && rel.ends_with(kStaged)) {
      out.push_back(rel.substr(0, rel.size() - kStaged.size()));
    }
  }
  return out;
}

TEST(WindowClose, ClosingTheWindowMidDownloadEndsWith130AndRecordsEverySavedFile) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  DemoServers demo(fs::path(PREFLIGHT_SOURCE_DIR) / "examples", 40);
  TempDir dir;
  // One file at a time, a tenth of a second apart: the download lasts a few seconds.
  nlohmann::json s = nlohmann::json::parse(std::ifstream(demo.settingsFile()));
  s["DOWNLOADSLOTS"] = 1;
  s["DOWNLOADSTEP"] = 0.1;
  s["SLOTSTART"] = 0;
  dir.put("settings.json", s.dump());
  RunOptions o;
  o.package = fs::path(PREFLIGHT_SOURCE_DIR) / "examples/app";
  o.writable = dir / "device";
  o.settingsFile = dir / "settings.json";
  o.frame = "320x180";  // small frames draw quickly
  o.window = true;
  ASSERT_EQ(validateRunOptions(o), std::nullopt);
  const fs::path root = dir / "device/0.0.1cached_res";

  // The person closes the window once a few files are in.
  std::atomic<bool> closed{false};
  std::vector<std::string> before;  // what was saved when the window was closed
  std::thread person([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      before = savedUnder(root, true);
      if (before.size() >= 8) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        closed = SDL_PushEvent(&quit) == 1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  int code = runLaunch(o);
  person.join();
  ASSERT_TRUE(closed) << "the download never got going";
  EXPECT_EQ(code, kExitInterrupted);

  const auto saved = savedUnder(root);
  // Read as the next launch reads it: later records replace earlier ones.
  std::ifstream md5txt(root / "md5.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(md5txt)), std::istreambuf_iterator<char>());
  ManifestMap records;
  md52table(records, text);
  EXPECT_LT(saved.size(), 45u) << "the run went on to the end";
  for (const auto& path : before)
    EXPECT_NE(std::find(saved.begin(), saved.end(), path), saved.end()) << path << " was saved and is lost";
  for (const auto& path : saved)
    EXPECT_FALSE(records.get(path).value_or("").empty()) << path << " is saved but not recorded";
}

}  // namespace
}  // namespace preflight
