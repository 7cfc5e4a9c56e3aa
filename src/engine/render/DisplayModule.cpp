#include "engine/render/DisplayModule.h"

#include "engine/SharedModule.h"

namespace preflight {

const DisplayModule* displayModule(std::string& error) {
  return SharedModule::table<DisplayModule>(kDisplayModuleFile, kDisplayModuleEntry, error);
}

}  // namespace preflight
