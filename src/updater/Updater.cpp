/*
 * Builds the stages on shared parts and turns the public calls into steps on them. An update
 * checks the hooks, stores the handler and then starts the manifest fetch; the final version
 * record waits for updateFinalResInfo.
 */
#include "updater/Updater.h"

namespace preflight {

Updater::Updater(Platform& platform, Settings& settings)
    : platform_(platform),
      settings_(settings),
      fileStore_(platform.fs, platform.dirs, platform.script, settings),
      identity_(platform, settings),
      reporter_(platform, settings, identity_),
      requests_(platform.http),
      scheduler_(parts()),
      fetch_(parts(), scheduler_),
      record_(parts(), scheduler_) {
  // The package is asked for when the callback runs, because no update has been started at
  // construction.
  scheduler_.setBeforeFirstMoveIn([this] {
    record_.markUnderway(fetch_.isSecondRes() ? ResourcePackage::Second : ResourcePackage::Main);
  });
}

UpdaterParts Updater::parts() {
  // These are references to members, so a handler that start stores later reaches the stages too.
  return {platform_, settings_, fileStore_, reporter_, hooks_, requests_, handler_};
}

void Updater::start(ResourcePackage package, StatusHandler statusHandler) {
  hooks_.requireHooks();
  handler_ = std::move(statusHandler);
  fetch_.start(package);
}

void Updater::update(StatusHandler statusHandler) { start(ResourcePackage::Main, std::move(statusHandler)); }

void Updater::updateSecond(StatusHandler statusHandler) {
  start(ResourcePackage::Second, std::move(statusHandler));
}

void Updater::updateFinalResInfo() {
  record_.updateFinalResInfo(fetch_.isSecondRes() ? ResourcePackage::Second : ResourcePackage::Main);
}

}  // namespace preflight
