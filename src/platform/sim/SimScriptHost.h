#pragma once
// A script host whose modules are C++ functions. A test defines modules by name
// (a table of functions plus an optional load body), either on the search path
// (loadable at once) or inside an archive (loadable once loadArchive has been
// given the archive's full path). exit() records the code and marks the host
// exited, which stops the engine loop. Engine thread only.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ScriptHost.h"

namespace preflight::sim {

struct SimModule {
  std::map<std::string, std::function<void()>> functions;
  std::function<void()> load;  // runs once per require; may throw ScriptError
};

class SimScriptHost : public ScriptHost {
 public:
  static constexpr const char* kTracebackMarker = "stack traceback:\n\t[sim script host]";

  // A module found along the search path.
  void addModule(const std::string& name, SimModule module) { searchModules_[name] = std::move(module); }
  // An archive at this full path holding these modules. An archive never
  // registered counts as missing or damaged.
  void addArchive(const std::string& fullPath, std::map<std::string, SimModule> modules) {
    archives_[fullPath] = std::move(modules);
  }
  const std::vector<std::string>& archiveLoads() const { return archiveLoads_; }
  // Names in the order require() loaded them (preloaded ones included).
  const std::vector<std::string>& loadOrder() const { return loadOrder_; }
  const std::vector<std::string>& reportedErrors() const { return reportedErrors_; }
  int garbageCollections() const { return collections_; }
  void setMemoryKB(double kb) { memoryKB_ = kb; }

  std::string searchPath() override { return searchPath_; }
  void setSearchPath(const std::string& path) override { searchPath_ = path; }
  void preload(const std::string& name, ModuleLoader loader) override {
    preloaded_[name] = std::move(loader);
  }
  bool isPreloaded(const std::string& name) override { return preloaded_.count(name) > 0; }
  bool isLoaded(const std::string& name) override { return loaded_.count(name) > 0; }
  void forget(const std::string& name) override;
  void require(const std::string& name) override;
  void call(const std::string& module, const std::string& function) override;
  bool loadArchive(const std::string& fullPath) override;
  void setErrorHandler(ErrorHandler handler) override { handler_ = std::move(handler); }
  void reportError(const std::string& error) override;
  std::string traceback(const std::string& message, int level) override;
  double memoryKB() override { return memoryKB_; }
  void collectGarbage() override { ++collections_; }
  // The first exit wins: the process would have ended there.
  void exit(int code) override;
  bool exited() const override { return exited_; }
  int exitCode() const override { return exitCode_; }

 private:
  std::string searchPath_ = "?.lua";
  std::map<std::string, ModuleLoader> preloaded_;
  std::map<std::string, std::map<std::string, std::function<void()>>> loaded_;
  std::map<std::string, SimModule> searchModules_;
  std::map<std::string, std::map<std::string, SimModule>> archives_;
  std::map<std::string, SimModule> fromArchives_;  // modules made loadable by loadArchive
  std::vector<std::string> archiveLoads_;
  std::vector<std::string> loadOrder_;
  std::vector<std::string> reportedErrors_;
  ErrorHandler handler_;
  double memoryKB_ = 2048;
  int collections_ = 0;
  bool exited_ = false;
  int exitCode_ = 0;
};

}  // namespace preflight::sim
