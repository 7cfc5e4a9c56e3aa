/*
 * Builds an Engine over fakes that mostly answer with fixed values or from memory, so engine code
 * can run without a network or a device. When the HTTP fake is told to wait, it jumps the virtual
 * clock to the deadline instead of sleeping. What the engine did can be read afterwards from
 * public fields such as pumps, waits, reads and the script errors. TestPlatform owns all the parts
 * and binds them together through references, so it has to stay alive as long as the engine is
 * used.
 */
#pragma once
// A bare platform for engine tests: a virtual clock, an HTTP client that only
// moves the clock, in-memory files, a bridge with nothing scripted and a script
// host that records errors.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Platform.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimNativeBridge.h"

namespace preflight::test {

class ClockOnlyHttp : public HttpClient {
 public:
  explicit ClockOnlyHttp(sim::SimClock& clock) : clock_(clock) {}
  // No request can be made: callers get null and the callback is dropped without being called.
  std::shared_ptr<HttpRequest> createRequest(const std::string&, HttpMethod, HttpCallback) override {
    return nullptr;
  }
  bool offersUnzipToFile() const override { return false; }
  void pump() override {
    // Counted before the hook runs, so onPump sees 1 on the first pump. An unset hook is skipped.
    ++pumps;
    if (onPump) onPump();
  }
  void waitUntil(double deadline) override {
    // Kept in call order, so a test can check the deadlines asked for even after the clock has
    // moved past them.
    waits.push_back(deadline);
    clock_.advanceTo(deadline);
  }
  int pumps = 0;
  std::vector<double> waits;
  std::function<void()> onPump;

 private:
  sim::SimClock& clock_;
};

class MemoryFiles : public FileSystem {
 public:
  std::string writablePath() override { return "/w/"; }
  void addSearchPath(const std::string& e) override { paths_.push_back(e); }
  std::vector<std::string> searchPaths() override { return paths_; }
  // The name as given wins, then the same name under /res/: with "/res/a.txt" stored, both "a.txt"
  // and "/res/a.txt" resolve to it. The list kept by addSearchPath plays no part. An empty result
  // means not found.
  std::string fullPathFor(const std::string& name) override {
    if (files.count(name)) return name;
    if (files.count("/res/" + name)) return "/res/" + name;
    return "";
  }
  bool exists(const std::string& name) override { return !fullPathFor(name).empty(); }
  std::optional<std::string> readFile(const std::string& name) override {
    // Counts every attempt, failed ones included.
    ++reads;
    std::string full = fullPathFor(name);
    if (full.empty()) return std::nullopt;
    // full is a key of files here, so the lookup cannot insert an empty entry.
    return files[full];
  }
  void setPopupNotify(bool) override {}
  // Full path ("/res/...") to content.
  std::map<std::string, std::string> files;
  int reads = 0;

 private:
  std::vector<std::string> paths_;
};

class RecordingScript : public ScriptHost {
 public:
  std::string searchPath() override { return ""; }
  void setSearchPath(const std::string&) override {}
  void preload(const std::string&, ModuleLoader) override {}
  bool isPreloaded(const std::string&) override { return false; }
  bool isLoaded(const std::string&) override { return false; }
  void forget(const std::string&) override {}
  void require(const std::string& name) override { throw ScriptError("no module " + name); }
  void call(const std::string&, const std::string&) override {}
  bool loadArchive(const std::string&) override { return false; }
  void setErrorHandler(ErrorHandler) override {}
  void reportError(const std::string& error) override { errors.push_back(error); }
  std::string traceback(const std::string& m, int) override { return m; }
  double memoryKB() override { return 0; }
  void collectGarbage() override {}
  // Only notes the request and returns, so the test goes on running; a second call overwrites the
  // code.
  void exit(int code) override {
    exited_ = true;
    code_ = code;
  }
  bool exited() const override { return exited_; }
  int exitCode() const override { return code_; }
  std::vector<std::string> errors;

 private:
  bool exited_ = false;
  int code_ = 0;
};

struct NoSystem : SystemInfo {
  TargetPlatform targetPlatform() override { return TargetPlatform::Linux; }
  int nativeLongBytes() override { return 8; }
};
struct NoDirs : Dirs {
  void confineTo(const std::string&) override {}
  std::string cwd() override { return "/"; }
  bool chdir(const std::string&) override { return false; }
  MkdirResult mkdir(const std::string&) override { return {false, "unsupported"}; }
  std::vector<DirEntry> list(const std::string&) override { return {}; }
  EntryKind kind(const std::string&) override { return EntryKind::None; }
  bool remove(const std::string&) override { return false; }
  bool rename(const std::string&, const std::string&) override { return false; }
  bool sync(const std::string&) override { return false; }
  WriteOutcome write(const std::string&, const std::string&, const std::string&) override {
    return WriteOutcome::CannotOpen;
  }
  bool replaceContent(const std::string&, const std::string&) override { return false; }
};
// Accepts values but keeps none: get after set still finds nothing, though flush reports success.
struct NoStore : KeyValueStore {
  std::optional<std::string> get(const std::string&) override { return std::nullopt; }
  void set(const std::string&, const std::string&) override {}
  bool flush() override { return true; }
};
struct NoNetwork : Network {
  bool internetAvailable() override { return false; }
  int connectionStatus() override { return kNotConnected; }
  bool hostReachable(const std::string&) override { return false; }
};
struct NoDevice : Device {
  // The callback is dropped, so no answer to an alert ever arrives.
  void showAlert(const AlertRequest&, AlertCallback) override {}
  void openURL(const std::string&) override {}
  void setKeepScreenOn(bool) override {}
  std::string advertisingId() override { return ""; }
  std::string openUdid() override { return ""; }
  std::string systemVersion() override { return ""; }
  std::string deviceModel() override { return ""; }
};
// Members first, then the Platform that refers to them, then the engine.
struct TestPlatform {
  sim::SimClock clock;
  NoSystem system;
  MemoryFiles files;
  NoDirs dirs;
  NoStore store;
  ClockOnlyHttp http{clock};
  NoNetwork network;
  NoDevice device;
  sim::SimNativeBridge bridge;
  RecordingScript script;
  // Moving a part below this line would bind an object not yet built. Destruction runs backwards,
  // so engine and platform go before the parts they refer to.
  Platform platform{clock, system, files, dirs, store, http, network, device, bridge, script, nullptr};
  Engine engine{platform};
};

}  // namespace preflight::test
