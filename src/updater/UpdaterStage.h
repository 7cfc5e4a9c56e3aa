#pragma once
// What the stages of the updater (ManifestFetch, DownloadScheduler,
// VersionRecord) share: the ports, the settings, the file store, the reports,
// the hooks, the requests in flight and the status handler of the update
// under way. Each stage derives from it; the Updater that owns the stages owns
// everything referred to here. Engine thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/AlertTable.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "updater/FileStore.h"
#include "updater/Reporter.h"
#include "updater/RequestSet.h"
#include "updater/StatusEvent.h"
#include "updater/UpdaterHooks.h"

namespace preflight {

// The parts an Updater lends to its stages; all of them outlive the stages.
struct UpdaterParts {
  Platform& platform;
  Settings& settings;
  FileStore& fileStore;
  Reporter& reporter;
  const UpdaterHooks& hooks;
  RequestSet& requests;
  const StatusHandler& handler;  // the handler of the update under way
};

class UpdaterStage {
 protected:
  explicit UpdaterStage(const UpdaterParts& parts)
      : platform_(parts.platform),
        settings_(parts.settings),
        fileStore_(parts.fileStore),
        reporter_(parts.reporter),
        hooks_(parts.hooks),
        requests_(parts.requests),
        handler_(parts.handler) {}

  void emit(const std::string& event, StatusValue value) const;
  void sendReport(const std::string& event, int level) const { reporter_.sendReport(event, level); }
  void showAlert(const std::string& title, const std::string& message,
                 const std::vector<std::string>& buttons,
                 std::function<void(int buttonIndex)> callback) const {
    hooks_.showAlert(title, message, buttons, std::move(callback));
  }
  // One alert of the table, through the showAlert hook; onPress gets the named button.
  void showAlert(const AlertEntry& alert, std::function<void(AlertButton)> onPress) const;
  void performWithDelayGlobal(std::function<void()> fn, double seconds) const {
    hooks_.performWithDelayGlobal(std::move(fn), seconds);
  }
  void stopAllActions() const { hooks_.stopAllActions(); }
  std::shared_ptr<HttpRequest> startRequest(const std::string& url, double timeout,
                                            const std::string& downloadTarget,
                                            std::function<void(const std::string&, HttpRequest&)> onEvent,
                                            const std::function<void(HttpRequest&)>& setup = {}) const {
    return requests_.startRequest(url, timeout, downloadTarget, std::move(onEvent), setup);
  }
  void finishRequest(HttpRequest& request) const { requests_.finishRequest(request); }

  // The setting as text ("" when absent).
  std::string setting(const std::string& name) const;
  std::string downloadPath() const { return setting("DOWNLOAD_PATH"); }
  // The resversion attribute of RESOURCE ("" when there is none).
  std::string resourceVersion() const;

  Platform& platform_;
  Settings& settings_;
  FileStore& fileStore_;

 private:
  Reporter& reporter_;
  const UpdaterHooks& hooks_;
  RequestSet& requests_;
  const StatusHandler& handler_;
};

}  // namespace preflight
