#include "platform/desktop/DesktopPlatform.h"

#include <sys/prctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/Engine.h"

namespace preflight {
namespace {

// Makes the directory and its parents; the writable directory is the one place
// the launcher may create from nothing.
std::string ensureDir(const std::string& dir) {
  std::string path;
  for (size_t i = 0; i < dir.size(); ++i) {
    path += dir[i];
    if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) {
      if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make the writable directory " + dir + ": " + std::strerror(errno));
      }
    }
  }
  return dir;
}

LuaScriptHost::Options scriptOptions(const DesktopOptions& o) {
  LuaScriptHost::Options s;
  s.platform = o.target;
  s.moduleRoot = o.packageDir;
  return s;
}

}  // namespace

DesktopPlatform::DesktopPlatform(const DesktopOptions& options)
    : system(options.target),
      fs(ensureDir(options.writableDir), options.packageDir),
      store(options.writableDir + "preflight.sqlite"),
      http(clock),
      script(scriptOptions(options)),
      bridge([this](const AlertRequest& alert, AlertCallback onPress) {
        device->showAlert(alert, std::move(onPress));
      }),
      video(options.video) {
  if (!store.ok()) throw std::runtime_error("cannot open the key-value store: " + store.error());
  // This is the engine thread, whose waits end at timers' due times: the
  // kernel may otherwise let each wake-up slip by its default slack (50 us)
  // to batch it with others. A nanosecond is the least it takes.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // A file facade starts out holding its resource root, so a name such as
  // "res/open.mp4" finds the package's file; the launcher appends its own
  // entries after it.
  fs.addSearchPath("");
  // One boundary for the file operations and the downloads' saves.
  http.setBoundary(dirs.boundary());
  network.setOverride(options.network);
  TerminalDeviceOptions d;
  d.writableDir = options.writableDir;
  d.answers = options.answers;
  d.useSystemTerminal = options.useTerminal;
  d.defer = [this](std::function<void()> fn) {
    if (engine_) {
      engine_->scheduler().scheduleAfter(0, std::move(fn));
    } else {
      fn();
    }
  };
  d.later = [this](double seconds, std::function<void()> fn) {
    if (engine_) engine_->scheduler().scheduleAfter(seconds, std::move(fn));
  };
  d.exitProcess = [this](int code) { script.exit(code); };
  device = std::make_unique<TerminalDevice>(std::move(d));
}

DesktopPlatform::~DesktopPlatform() = default;

Platform DesktopPlatform::platform() {
  return Platform{clock,   system, fs,     dirs,   store,       http,     network,
                  *device, bridge, script, &video, &signatures, &flusher, &space};
}

void DesktopPlatform::attach(Engine& engine) {
  engine_ = &engine;
  video.attach(engine.scheduler());
}

}  // namespace preflight
