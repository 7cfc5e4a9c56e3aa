/*
 * Rejects an incomplete set of hooks up front, before an empty std::function could throw in
 * mid-update.
 */
#include "updater/UpdaterHooks.h"

#include <stdexcept>

namespace preflight {

void UpdaterHooks::requireHooks() const {
  if (!showAlert || !performWithDelayGlobal || !stopAllActions) {
    throw std::logic_error("updater: showAlert, performWithDelayGlobal and stopAllActions must be set first");
  }
}

}  // namespace preflight
