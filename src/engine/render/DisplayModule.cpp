#include "engine/render/DisplayModule.h"

#include "engine/SharedModule.h"

namespace preflight {

const DisplayModule* displayModule(std::string& error) {
  struct Loaded {
    const DisplayModule* module = nullptr;
    std::string error;
  };
  static const Loaded loaded = [] {
    Loaded l;
    void* entry = SharedModule::entry(kDisplayModuleFile, kDisplayModuleEntry, l.error);
    if (entry) l.module = reinterpret_cast<DisplayModuleEntry>(entry)();
    return l;
  }();
  if (!loaded.module) error = loaded.error;
  return loaded.module;
}

}  // namespace preflight
