#pragma once
// `preflight demo`: the whole product in one command. Publishes and serves the
// sample release (DemoServers), runs a launch of the sample app package against
// it, then tells what the servers saw (a table per server, or every request
// with verbose) and where everything went. Main thread;
// the servers run on their own threads until the launch returns.
#include <filesystem>
#include <ostream>

namespace preflight {

struct DemoOptions {
  int files = 24;                  // generated files published beside the sample release
  std::filesystem::path writable;  // empty: <build dir>/demo/writable, kept between runs
  bool fresh = false;              // empty the writable directory first
  std::filesystem::path examples;  // empty: the source tree's examples/
  bool verbose = false;            // list every request the servers answered, and keep the launch's log
};

int demoCommand(const DemoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace preflight
