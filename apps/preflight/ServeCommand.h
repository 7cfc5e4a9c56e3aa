#pragma once
// `preflight serve DIR`: serves DIR until SIGINT or SIGTERM. Main thread.
#include <filesystem>
#include <ostream>
#include <string>

namespace preflight {

struct ServeOptions {
  std::filesystem::path root;
  std::string bind = "127.0.0.1";
  int port = 8080;
};

int serveCommand(const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace preflight
