#pragma once
// One device and one site for fault trials: generated releases published to a
// FaultServer, and launches of the built program (`preflight run`, the sample
// app package) that the server may break or kill. After every launch the
// download root can be checked byte for byte (support/RootCheck.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FaultServer.h"
#include "Publisher.h"
#include "ReleaseConfig.h"
#include "integration/app/RunProcess.h"
#include "launch/Startup.h"
#include "support/RootCheck.h"
#include "support/TempDir.h"

extern char** environ;

namespace preflight::testing {

namespace fs = std::filesystem;

struct Launch {
  int code = -1;      // exit code; -1 when a signal ended it, -2 when the bound passed
  int signal = 0;     // the signal that ended it
  long maxRssKb = 0;  // peak resident set size
  std::string out, err;
  bool gameStarted() const { return code == 0 && out.find("Sample game") != std::string::npos; }
};

// The files of a release of `count` generated files (besides the sample's),
// version `version`: a third of them the same in every version, the rest
// changing; images stored as served, texts and scripts of the compressed
// kinds, some under a locale folder. Written below dir as publish reads them.
inline std::vector<RootFile> writeRelease(const fs::path& dir, int version, int count, std::uint64_t seed) {
  std::vector<RootFile> files;
  fs::copy(fs::path(PREFLIGHT_SOURCE_DIR) / "examples" / "release", dir, fs::copy_options::recursive);
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files.push_back(
        {it->path().lexically_relative(dir).string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  for (int i = 0; i < count; ++i) {
    static const char* kKinds[] = {".png", ".png", ".txt", ".lua", ".plist", ".bin"};
    std::string ext = kKinds[i % 6];
    std::string folder = ext == ".lua" ? "script/s" : i % 9 == 0 ? "text/en-US/t" : "res/d";
    std::string path = folder + std::to_string(i % 7) + "/f" + std::to_string(i) + ext;
    std::mt19937_64 random(seed * 1000003 + static_cast<std::uint64_t>(i) * 7919 + (i % 3 ? version : 0));
    std::string content(static_cast<std::size_t>(random() % 3000), '\0');
    for (char& c : content)
      c = ext == ".png" || ext == ".bin" ? static_cast<char>(random())
                                         : static_cast<char>('a' + random() % 26);
    fs::create_directories((dir / path).parent_path());
    std::ofstream(dir / path, std::ios::binary) << content;
    files.push_back({path, content});
  }
  return files;
}

class FaultTrial {
 public:
  // A memory file system when there is one: every saved file is synced, and
  // a trial has hundreds of launches' worth of them. A kill loses nothing a
  // sync would keep, so what is checked is the same.
  static std::string scratchParent() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
               ? std::string("/dev/shm")
               : fs::temp_directory_path().string();
  }

  // extraSettings: more members of the settings file ("\"NAME\": value, ...").
  explicit FaultTrial(std::uint64_t seed, const std::string& extraSettings = "")
      : seed_(seed), temp_(scratchParent()), server_(temp_ / "site", seed) {
    fs::create_directories(temp_ / "site");
    // The sample package without its opening video, which would add seconds
    // to every launch and nothing to what is checked.
    fs::copy(fs::path(PREFLIGHT_SOURCE_DIR) / "examples" / "app", temp_ / "pkg", fs::copy_options::recursive);
    fs::remove(temp_ / "pkg/res/open.mp4");
    ManifestMap shipped;
    md52table(shipped, temp_.read("pkg/res/md5.txt"));
    shipped.erase("open.mp4");
    std::ofstream(temp_ / "pkg/res/md5.txt", std::ios::binary) << manifestText(shipped);
    std::ofstream(temp_ / "settings.json")
        << "{\"HOSTS\": [\"" << server_.base() << "/serverlist\"], \"REPORTURL\": \"" << server_.base()
        << "/r/\", \"SPLASHIMAGES\": [], \"DOWNLOADSLOTS\": 8, \"DOWNLOADSTEP\": 0, \"SLOTSTART\": 0, "
        << "\"DOWNLOADTIMEOUT\": 2" << (extraSettings.empty() ? "" : ", " + extraSettings) << "}";
  }

  FaultServer& server() { return server_; }
  const TempDir& temp() const { return temp_; }
  std::string device() const { return temp_ / "device/"; }
  std::string root() const { return downloadRootFor(device()); }
  std::string packageRoot() const { return temp_ / "pkg/res/"; }

  // Writes release `version` (a resource version "1.<version>.0") and makes the
  // area list announce it. The contents of a version number are fixed: asking
  // for `contentsOf` another number publishes that one's files again.
  // extra: files added to the release as they are.
  std::vector<RootFile> publishVersion(int version, int contentsOf, int count = 300,
                                       const std::vector<RootFile>& extra = {}) {
    fs::path from = temp_ / ("rel" + std::to_string(version));
    fs::remove_all(from);
    std::vector<RootFile> files = writeRelease(from, contentsOf, count, seed_);
    for (const RootFile& f : extra) {
      fs::create_directories((from / f.path).parent_path());
      std::ofstream(from / f.path, std::ios::binary) << f.content;
      files.push_back(f);
    }
    PublishOptions po = readReleaseConfig(fs::path(PREFLIGHT_SOURCE_DIR) / "examples" / "release.json");
    po.from = from;
    po.out = temp_ / "site";
    po.mirrors = {server_.base()};
    po.resVersion = "1." + std::to_string(version) + ".0";
    publish(po);
    return files;
  }

  // Starts a launch; kill, when above 0, arms the server to kill it at that
  // resource request (after killDelayMs).
  Launch launch(int kill = 0, int killDelayMs = 0) {
    std::string program = std::string(PREFLIGHT_BINARY_DIR) + "/preflight";
    std::vector<std::string> args{"run",    "--package",  temp_ / "pkg",          "--writable",
                                  device(), "--settings", temp_ / "settings.json"};
    for (int i = 0; i < 4; ++i) args.insert(args.end(), {"--answer", "Reconnect"});
    Launch result;
    pid_t pid = spawnCaptured(program, args, temp_ / "run.out", temp_ / "run.err");
    if (pid < 0) return result;
    if (kill > 0) server_.armKill(pid, kill, killDelayMs);
    int status = 0;
    rusage usage{};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::wait4(pid, &status, WNOHANG, &usage) != pid) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
        result.code = -2;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server_.disarm();
    if (result.code != -2) {
      result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    result.maxRssKb = usage.ru_maxrss;
    peakRssKb_ = std::max(peakRssKb_, result.maxRssKb);
    ++launches_;
    result.out = temp_.read("run.out");
    result.err = temp_.read("run.err");
    return result;
  }

  // Launches until the game starts, at most `bound` times; the number of
  // launches it took, or 0 when it never did.
  int launchUntilTheGameStarts(int bound = 4) {
    for (int i = 1; i <= bound; ++i) {
      Launch l = launch();
      if (l.gameStarted()) return i;
      last_ = l;
    }
    return 0;
  }
  const Launch& lastFailed() const { return last_; }

  // Expects every record the launcher would read to describe the bytes under
  // its path; counts what was checked and what was wrong into the trial's tally.
  void expectRecordsRight(const char* when) { tally(checkRecords(root(), packageRoot()), when); }
  // After a launch that started the game: the download root holds exactly
  // `served`, every record is right and no temporary of ours is left.
  void expectRootHolds(const std::vector<RootFile>& served) {
    tally(checkServed(root(), served, packageRoot()), "served");
    expectRecordsRight("records");
    EXPECT_EQ(temporariesUnder(root()), std::vector<std::string>{});
  }
  std::size_t filesChecked() const { return filesChecked_; }
  std::size_t mismatches() const { return mismatches_; }

  long peakRssKb() const { return peakRssKb_; }
  int launches() const { return launches_; }

 private:
  std::uint64_t seed_;
  TempDir temp_;
  FaultServer server_;
  Launch last_;
  long peakRssKb_ = 0;
  int launches_ = 0;
  std::size_t filesChecked_ = 0, mismatches_ = 0;

  void tally(const RootCheck& check, const char* what) {
    EXPECT_TRUE(check.mismatches.empty())
        << what << ": " << check.mismatches.size() << " mismatches, first: " << check.mismatches.front();
    filesChecked_ += check.filesChecked;
    mismatches_ += check.mismatches.size();
  }
};

}  // namespace preflight::testing
