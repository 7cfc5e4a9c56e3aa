#pragma once
// A scenario around the real updater on the sim platform: scripted mirrors,
// real files in a temporary download root, recorded alerts and store, and the
// engine's main loop on the virtual clock. The updater's delayed calls are
// actions on a running scene node, as the loading scene makes them, so
// cancelling them is Node::stopAllActions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/Compression.h"
#include "codec/Md5.h"
#include "engine/Action.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "platform/Log.h"
#include "platform/sim/SimFileFlusher.h"
#include "platform/sim/SimPlatform.h"
#include "settings/Settings.h"
#include "settings/XmlUtil.h"
#include "support/SimRelease.h"
#include "updater/SavePath.h"
#include "updater/Updater.h"

namespace preflight::test {

// A rename, a sync or an append that succeeded; a rename onto a local
// manifest and an append to it carry the manifest's whole text after it.
struct DirsCall {
  enum Op { Rename, Sync, Append } op;
  std::string path;  // the renamed or synced path
  std::string to;
  std::string content;
};

// Real directory operations that count the whole writes of the local manifest,
// can look at the download root after every rename (the only operation that
// changes what stands under a real name), and trace the renames and syncs.
class ManifestWriteCounter : public PosixDirs {
 public:
  bool rename(const std::string& from, const std::string& to) override {
    bool ok = PosixDirs::rename(from, to);
    bool manifest = isManifest(to);
    if (ok && manifest) ++manifestWrites;
    if (ok) {
      std::string text;
      if (manifest) {
        std::ifstream in(to, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
      }
      calls.push_back({DirsCall::Rename, from, to, std::move(text)});
    }
    if (afterRename) afterRename(to);
    return ok;
  }
  // Appending records to the local manifest counts as a write of it.
  WriteOutcome write(const std::string& path, const std::string& content, const std::string& mode) override {
    WriteOutcome out = PosixDirs::write(path, content, mode);
    if (out == WriteOutcome::Written && isManifest(path) && mode.starts_with("a")) {
      ++manifestWrites;
      std::ifstream in(path, std::ios::binary);
      calls.push_back({DirsCall::Append, path, path, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    return out;
  }
  bool sync(const std::string& path) override {
    bool ok = PosixDirs::sync(path);
    if (ok) calls.push_back({DirsCall::Sync, path, "", ""});
    return ok;
  }
  int manifestWrites = 0;
  std::function<void(const std::string& to)> afterRename;
  std::vector<DirsCall> calls;

 private:
  static bool isManifest(const std::string& path) {
    return path.size() >= 7 && path.compare(path.size() - 7, 7, "md5.txt") == 0;
  }
};

struct StatusRecord {
  double time;
  std::string event;
  StatusValue value;
};

using testing::ServedFile;

// The scheduler's counters that a test sets to reach a state quickly.
struct DownloadSchedulerProbe {
  static void setErrorCount(DownloadScheduler& s, int n) { s.errorCount = n; }
  static void setUnrecorded(DownloadScheduler& s, ManifestMap local, int unrecorded) {
    s.localMd5Map = std::move(local);
    s.maxsave = unrecorded;
  }
  static int unrecorded(const DownloadScheduler& s) { return s.maxsave; }
  static int errorCount(const DownloadScheduler& s) { return s.errorCount; }
  static const std::deque<QueueEntry>& queue(const DownloadScheduler& s) { return s.md5Array; }
};

// A plain class, so that a table of cases can make a fresh one per case.
class UpdaterScenario {
 public:
  static constexpr const char* kMirror = "http://127.0.0.1:8801/cdn";
  static constexpr const char* kReportUrl = "http://127.0.0.1:8899/report";
  static constexpr const char* kVersion = "1.0.5";

  UpdaterScenario() {
    log::silence();  // report answers go to the log
    settings.set("DOWNLOAD_PATH", root());
    settings.set("LOCALETYPE", "en_US");
    settings.set("AppVersion", "1.2.0");
    settings.set("APPResVersion", "1.2.0_1.0.4");
    settings.set("REPORTURL", kReportUrl);
    settings.set("LOGLEVEL", 2);
    setMirrors(kMirror);
    sim.fs.addSearchPath(root());
    sim.fs.addSearchPath("");
    sim.http.on(kReportUrl).always(sim::SimHttpAnswer::ok("{}"));

    makeUpdater();
    engine.director().runWithScene(scene);
  }

  // A fresh updater on the same platform and download root: the next launch.
  void makeUpdater() {
    updater = std::make_unique<Updater>(platform, settings);
    UpdaterHooks hooks;
    hooks.showAlert = [this](const std::string& title, const std::string& message,
                             const std::vector<std::string>& buttons, std::function<void(int)> callback) {
      alertTimes.push_back(sim.clock.now());
      sim.device.showAlert(AlertRequest{title, message, buttons}, std::move(callback));
    };
    hooks.performWithDelayGlobal = [this](std::function<void()> fn, double seconds) {
      scene->runAction(actions::sequence({actions::delay(seconds), actions::call(std::move(fn))}));
    };
    hooks.stopAllActions = [this] { scene->stopAllActions(); };
    updater->connect(std::move(hooks));
  }

  std::string root() const { return sim.writableDir() + "0.0.1cached_res/"; }

  void setMirrors(const std::string& mirrorText, const std::string& version = kVersion) {
    XmlNode doc = XmlUtil::collect("<resources resversion='" + version + "' appversion='1.2.0'>" +
                                   mirrorText + "</resources>");
    settings.set("RESOURCE", std::make_shared<const XmlNode>(doc.items()[0]));
  }

  static std::string valueOf(const std::string& content) { return testing::recordValueOf(content); }
  static std::string manifestOf(const std::vector<ServedFile>& files) { return testing::manifestOf(files); }
  std::string folder(const std::string& mirror = kMirror) const {
    return testing::releaseFolder(mirror, kVersion);
  }

  sim::SimHttpRoute& serveManifest(const std::string& text, const std::string& mirror = kMirror,
                                   const std::string& name = "md5en_US.zip") {
    return testing::serveManifest(sim.http, folder(mirror), text, name);
  }
  void serveFiles(const std::vector<ServedFile>& files, const std::string& mirror = kMirror,
                  double seconds = 0) {
    testing::serveFiles(sim.http, folder(mirror), files, seconds);
  }
  void publish(const std::vector<ServedFile>& files, const std::string& mirror = kMirror) {
    testing::publishRelease(sim.http, folder(mirror), files);
  }

  StatusHandler recorder() {
    return [this](const std::string& event, const StatusValue& value) {
      status.push_back({sim.clock.now(), event, value});
    };
  }
  void start() { updater->update(recorder()); }

  std::vector<std::string> statusNames() const {
    std::vector<std::string> out;
    for (const StatusRecord& s : status) out.push_back(s.event);
    return out;
  }
  int count(const std::string& event) const {
    int n = 0;
    for (const StatusRecord& s : status) n += s.event == event;
    return n;
  }
  // Time of the first status event of that name; -1 when none came.
  double timeOf(const std::string& event) const {
    for (const StatusRecord& s : status) {
      if (s.event == event) return s.time;
    }
    return -1;
  }
  int reportsSent(const std::string& event) const {
    int n = 0;
    for (const sim::SimHttpRecord& r : sim.http.requestsTo(kReportUrl)) {
      n += r.body.find("\"event\":\"" + event + "\"") != std::string::npos;
    }
    return n;
  }
  // GET requests only (reports are POSTs).
  std::vector<sim::SimHttpRecord> fetches() const {
    std::vector<sim::SimHttpRecord> out;
    for (const sim::SimHttpRecord& r : sim.http.requests()) {
      if (r.method == HttpMethod::Get) out.push_back(r);
    }
    return out;
  }
  std::vector<sim::SimHttpRecord> fetchesOf(const std::string& path,
                                            const std::string& mirror = kMirror) const {
    return sim.http.requestsTo(folder(mirror) + path);
  }

  // Content of a file below the download root, or "<missing>".
  std::string saved(const std::string& rel) const {
    std::ifstream in(root() + rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void runFor(double seconds) { engine.runFor(seconds); }

  sim::SimPlatform sim;
  ManifestWriteCounter dirs;
  // Saved files are synced through it, on the engine thread, at each commit.
  sim::SimFileFlusher flusher{dirs};
  Platform platform{sim.clock,  sim.system, sim.fs,     dirs,    sim.store,       sim.http, sim.network,
                    sim.device, sim.bridge, sim.script, nullptr, &sim.signatures, &flusher, &sim.space};
  Settings settings;
  Engine engine{platform};
  std::shared_ptr<Scene> scene = Scene::create();
  std::unique_ptr<Updater> updater;
  std::vector<StatusRecord> status;
  std::vector<double> alertTimes;
};

}  // namespace preflight::test
