#pragma once
// `preflight demo`: the whole product in one command. Publishes the sample
// release into a temporary folder, serves it on loopback (two area-list hosts,
// the first one down; two mirrors, the first answering 404 for the manifest),
// runs a launch of the sample app package, then tells where everything went.
// Main thread; the servers run on their own threads until the launch returns.
#include <filesystem>
#include <ostream>

namespace preflight {

struct DemoOptions {
  int files = 24;                  // generated files published beside the sample release
  std::filesystem::path writable;  // empty: <build dir>/demo/writable, kept between runs
  bool fresh = false;              // empty the writable directory first
  std::filesystem::path examples;  // empty: the source tree's examples/
};

// The resource version the demo publishes.
inline constexpr const char* kDemoResVersion = "1.1.0";

int demoCommand(const DemoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace preflight
