#pragma once
// The serve module: the HTTP side of StaticServer, built on cpp-httplib as the
// shared module "preflight-serve.so". That library sets up all of OpenSSL as
// it loads, so only the commands that serve (`serve`, the demo) and the tests
// that start servers map it; a launch never does. Its one entry,
// preflight_serve_module(), hands out this table; serveModule() loads it on
// first use. The module calls back into the program for what StaticServer
// offers beside (resolve, parseRange, ServedRequest::line).
#include <filesystem>
#include <memory>
#include <string>

#include "StaticServer.h"

namespace preflight {

inline constexpr const char* kServeModuleFile = "preflight-serve.so";
inline constexpr const char* kServeModuleEntry = "preflight_serve_module";

// One server: bound and serving on its own threads from listen() until stop().
class ServeBackend {
 public:
  virtual ~ServeBackend() = default;
  // Binds and serves; returns the port. Throws std::runtime_error when the
  // address cannot be bound, saying why.
  virtual int listen() = 0;
  virtual void stop() = 0;
};

struct ServeModule {
  // A server of the files below canonicalRoot as options say.
  std::unique_ptr<ServeBackend> (*create)(const StaticServerOptions& options,
                                          const std::filesystem::path& canonicalRoot);
};

// The module, loaded the first time; null with the reason in `error` (and on
// every later call, without trying again). Any thread.
const ServeModule* serveModule(std::string& error);

}  // namespace preflight
