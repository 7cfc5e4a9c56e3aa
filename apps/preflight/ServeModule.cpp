/*
 * Fetches the serve module's function table through SharedModule, passing on its error.
 */
#include "ServeModule.h"

#include "engine/SharedModule.h"

namespace preflight {

const ServeModule* serveModule(std::string& error) {
  return SharedModule::table<ServeModule>(kServeModuleFile, kServeModuleEntry, error);
}

}  // namespace preflight
