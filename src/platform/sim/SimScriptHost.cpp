/*
 * Runs modules that are C++ callables. require tries preloaded loaders first, then modules from
 * loaded archives, then the search path, and enters the module in loaded_, where call looks up its
 * functions. Loaders, load bodies, functions and the error handler are copied before they run,
 * because running them may change the host's own tables.
 */
#include "platform/sim/SimScriptHost.h"

#include "platform/Log.h"

namespace preflight::sim {

// The archive and search-path definitions stay, so a later require can run the module afresh and
// list its name in loadOrder_ again.
void SimScriptHost::forget(const std::string& name) {
  preloaded_.erase(name);
  loaded_.erase(name);
}

void SimScriptHost::require(const std::string& name) {
  if (isLoaded(name)) return;
  if (auto it = preloaded_.find(name); it != preloaded_.end()) {
    ModuleLoader loader = it->second;  // a copy: the loader may forget or re-preload itself
    if (loader) loader();
    // Marks the module loaded without giving it functions. A loader that throws does not get this
    // far, so the next require tries again.
    loaded_[name];
    loadOrder_.push_back(name);
    return;
  }
  const SimModule* found = nullptr;
  if (auto it = fromArchives_.find(name); it != fromArchives_.end()) {
    found = &it->second;
  } else if (auto s = searchModules_.find(name); s != searchModules_.end()) {
    found = &s->second;
  }
  if (!found) throw ScriptError("module '" + name + "' not found");
  SimModule module = *found;
  if (module.load) module.load();
  loaded_[name] = std::move(module.functions);
  loadOrder_.push_back(name);
}

void SimScriptHost::call(const std::string& module, const std::string& function) {
  auto m = loaded_.find(module);
  if (m == loaded_.end()) throw ScriptError("module '" + module + "' is not loaded");
  auto f = m->second.find(function);
  if (f == m->second.end() || !f->second) {
    throw ScriptError("attempt to call a nil value (field '" + function + "')");
  }
  std::function<void()> fn = f->second;
  fn();
}

bool SimScriptHost::loadArchive(const std::string& fullPath) {
  // Recorded before the lookup, so failed loads are listed too.
  archiveLoads_.push_back(fullPath);
  auto it = archives_.find(fullPath);
  if (it == archives_.end()) {
    log::print("cannot load archive " + fullPath);
    return false;
  }
  // A later archive replaces modules of the same name, as loading over them would.
  for (const auto& [name, module] : it->second) fromArchives_[name] = module;
  return true;
}

void SimScriptHost::reportError(const std::string& error) {
  reportedErrors_.push_back(error);
  if (handler_) {
    ErrorHandler h = handler_;
    h(error);
  } else {
    log::print(error);
  }
}

std::string SimScriptHost::traceback(const std::string& message, int /*level*/) {
  return message + "\n" + kTracebackMarker;
}

void SimScriptHost::exit(int code) {
  if (exited_) return;
  exited_ = true;
  exitCode_ = code;
}

}  // namespace preflight::sim
