#pragma once
// Whole launches on the sim platform, from the entry point. The fixture is the
// device: its files (the app package and the writable directory), its store,
// clock, network, alerts and video player outlive a process, so a second
// launch finds what the first one left. Each process has its own script host
// (with the framework and game archives), settings, engine and launcher.
//
// The servers: two area-list hosts, one mirror, a report server. Tests say
// what they answer; by default every route is unset and fails at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/Compression.h"
#include "codec/Md5.h"
#include "engine/Engine.h"
#include "launch/LaunchEntry.h"
#include "launch/UpdateApp.h"
#include "platform/Log.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimVideo.h"
#include "support/SimRelease.h"

namespace preflight::test {

inline constexpr const char* kHost1 = "http://127.0.0.1:8701/serverlist";
inline constexpr const char* kHost2 = "http://127.0.0.1:8702/serverlist";
inline constexpr const char* kMirror = "http://127.0.0.1:8801/cdn";
inline constexpr const char* kReportUrl = "http://127.0.0.1:8899/gamereport/client/";
inline constexpr const char* kUpgradeUrl = "https://127.0.0.1:8443/app/preflight";
inline constexpr const char* kAppVersion = "1.2.0";
inline constexpr const char* kResVersion = "1.0.5";
inline constexpr const char* kBundle = "org.preflight.sample";

using testing::manifestOf;
using testing::ServedFile;

// An area-list document: areas, resources with the mirror, and any extra elements.
inline std::string areaList(const std::string& resversion = kResVersion,
                            const std::string& appversion = kAppVersion, const std::string& extra = "") {
  return "<areas><area id=\"1\" name=\"Harbour\"/></areas>\n<resources resversion=\"" + resversion +
         "\" appversion=\"" + appversion + "\">" + kMirror + "</resources>\n" + extra;
}

// The packaged files: what the first release shipped with the app.
inline const std::vector<ServedFile> kPackagedFiles = {{"text/intro.txt", "welcome, captain"}};
// The release on the mirror: one changed file and one new one.
inline const std::vector<ServedFile> kReleaseFiles = {{"text/intro.txt", "welcome back, captain"},
                                                      {"image/flag.png", "PNG flag bytes"}};

class LaunchFixture : public ::testing::Test {
 public:
  // One run of the app's process.
  struct Process {
    explicit Process(LaunchFixture& f)
        : platform{f.sim.clock, f.sim.system,      f.sim.fs,     f.sim.dirs,   f.sim.store,
                   f.sim.http,  f.sim.network,     f.sim.device, f.sim.bridge, script,
                   &f.video,    &f.sim.signatures, nullptr,      &f.sim.space} {
      std::map<std::string, sim::SimModule> framework;
      for (const char* name : kFrameworkInitModules) framework[name] = sim::SimModule{};
      script.addArchive(f.packaged("framework.zip"), framework);
      script.addArchive(f.packaged("framework64.zip"), framework);
      script.addArchive(f.packaged("game.zip"), {{"GameClient", f.gameClient(32)}});
      script.addArchive(f.packaged("game64.zip"), {{"GameClient", f.gameClient(64)}});
    }
    sim::SimScriptHost script;
    Platform platform;
    Settings settings;
    Engine engine{platform};
    std::unique_ptr<Launcher> launcher;
  };

  struct GameStart {
    double time;
    int wordSize;
  };

  LaunchFixture() {
    log::silence();
    // The package root itself, as the platform's facade holds it before start-up.
    sim.fs.addSearchPath("");
    overrides = {{"HOSTS", TextList{kHost1, kHost2}},
                 {"REPORTURL", kReportUrl},
                 {"AppVersion", kAppVersion},
                 {"BundleID", kBundle},
                 {"UPGRADEURL", kUpgradeUrl}};
    sim.addAppFile("res/config/config.txt", "region=harbour\n");
    sim.addAppFile("res/md5.txt", manifestOf(kPackagedFiles));
    for (const ServedFile& f : kPackagedFiles) sim.addAppFile("res/" + f.path, f.content);
    for (const char* archive : {"framework.zip", "game.zip", "framework64.zip", "game64.zip"}) {
      sim.addAppFile(std::string("res/") + archive, "PK archive bytes");
    }
    sim.http.on(kReportUrl).always(sim::SimHttpAnswer::ok("{}"));
  }

  // --- the servers
  void serveAreaList(const std::string& document) {
    for (const char* host : {kHost1, kHost2}) areaListRoute(host).always(sim::SimHttpAnswer::ok(document));
  }
  sim::SimHttpRoute& areaListRoute(const std::string& host) {
    return sim.http.onPrefix(host + std::string("/arealist_"));
  }
  static std::string folder(const std::string& resversion = kResVersion) {
    return testing::releaseFolder(kMirror, resversion);
  }
  void publish(const std::vector<ServedFile>& files, const std::string& resversion = kResVersion,
               const std::string& manifestName = "md5en_US.zip") {
    testing::publishRelease(sim.http, folder(resversion), files, manifestName);
  }

  // --- running
  // Starts a new process: the entry, start-up and the controller's run.
  void launch() {
    proc.reset();
    proc = std::make_unique<Process>(*this);
    LauncherHooks hooks;
    hooks.onRegister = [this](Launcher&, const std::string& name, UpdateApp&) {
      registrations.push_back(name);
    };
    proc->launcher =
        std::make_unique<Launcher>(proc->platform, proc->engine, proc->settings, overrides, hooks);
    startLaunch(*proc->launcher);
  }
  void runFor(double seconds) { proc->engine.runFor(seconds); }
  double now() { return sim.clock.now(); }
  Settings& settings() { return proc->settings; }
  sim::SimScriptHost& script() { return proc->script; }
  std::shared_ptr<UpdateApp> controller() { return proc->launcher->registered("update"); }
  bool exited() { return proc->script.exited(); }

  // --- what happened
  std::string packaged(const std::string& name) const { return sim.appRoot() + "res/" + name; }
  std::string downloadRoot() const { return sim.writableDir() + "0.0.1cached_res/"; }
  // Content of a file below the download root, or "<missing>".
  std::string saved(const std::string& rel) const {
    std::ifstream in(downloadRoot() + rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<sim::SimHttpRecord> areaListRequests() const {
    std::vector<sim::SimHttpRecord> out;
    for (const auto& r : sim.http.requests()) {
      if (r.url.find("/arealist_") != std::string::npos) out.push_back(r);
    }
    return out;
  }
  // 1 or 2 for each area-list request, in order.
  std::vector<int> hostsUsed() const {
    std::vector<int> out;
    for (const auto& r : areaListRequests()) out.push_back(r.url.rfind(kHost1, 0) == 0 ? 1 : 2);
    return out;
  }
  std::vector<std::string> reportEvents() const {
    std::vector<std::string> events;
    for (const auto& r : sim.http.requestsTo(kReportUrl)) {
      auto at = r.body.find("\"event\":\"");
      if (at == std::string::npos) continue;
      at += 9;
      events.push_back(r.body.substr(at, r.body.find('"', at) - at));
    }
    return events;
  }
  std::vector<std::string> alertTitles() const {
    std::vector<std::string> titles;
    for (const auto& a : sim.device.alerts()) titles.push_back(a.request.title);
    return titles;
  }
  const AlertRequest* pendingAlert() const {
    const sim::SimAlert* a = sim.device.pendingAlert();
    return a ? &a->request : nullptr;
  }

  sim::SimPlatform sim;
  sim::SimVideo video;
  SettingOverrides overrides;
  std::unique_ptr<Process> proc;
  std::vector<GameStart> gameStarts;
  std::vector<std::string> registrations;

 private:
  sim::SimModule gameClient(int wordSize) {
    return sim::SimModule{{{"start",
                            [this, wordSize] {
                              gameStarts.push_back({now(), wordSize});
                            }}},
                          nullptr};
  }
};

}  // namespace preflight::test
