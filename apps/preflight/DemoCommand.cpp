/*
 * Runs the sample release from publishing to launch and prints a report. DemoServers publishes and
 * serves the release and supplies a settings file, which goes to runLaunch with the sample package
 * and a writable directory. Once the launch returns, the servers are stopped and their records and
 * the download root are described. The launch's exit code becomes the demo's own, while exceptions
 * on the way are printed and give kExitFailure.
 */
#include "DemoCommand.h"

#include <cstdio>

#include "DemoServers.h"
#include "RunCommand.h"
#include "platform/ScriptHost.h"
#include "platform/desktop/StopSignals.h"

#ifndef PREFLIGHT_SOURCE_DIR
// Fallbacks for a build that defines neither folder: examples and the writable directory are then
// looked for under the current directory.
#define PREFLIGHT_SOURCE_DIR "."
#endif
#ifndef PREFLIGHT_BUILD_DIR
#define PREFLIGHT_BUILD_DIR "."
#endif

namespace preflight {
namespace fs = std::filesystem;

namespace {

// The download root's folder inside the writable directory (fixed at start-up).
constexpr const char* kDownloadRootName = "0.0.1cached_res";

void describeDownloadRoot(const fs::path& root, std::ostream& out) {
  // With an error code, a missing root is told in a line of the report instead of throwing; a
  // launch that ended early may not have created one.
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    out << "  no download root at " << root.string() << "\n";
    return;
  }
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    if (e.is_regular_file()) ++files;
  }
  out << "  download root: " << root.string() << " (" << files << " files; md5.txt lists them)\n";
}

// One row per server: requests, bytes sent and how many got each status.
void describeServers(const std::vector<ServerTally>& tallies, std::ostream& out) {
  // Formats one line of the table, used for the heading as well, so the columns line up.
  auto row = [&out](const std::string& server, const std::string& requests, const std::string& bytes,
                    const std::string& answers) {
    // The fixed columns take 42 characters when the texts fit their widths, and snprintf cuts
    // anything beyond the buffer. The answers vary in length and are streamed separately.
    char cells[96];
    std::snprintf(cells, sizeof cells, "  %-17s%8s  %11s  ", server.c_str(), requests.c_str(), bytes.c_str());
    out << cells << answers << "\n";
  };
  row("server", "requests", "bytes sent", "answers by status");
  row("host 1", "-", "-", "nothing listens there (down on purpose)");
  for (const ServerTally& t : tallies) {
    std::string answers;
    // Counts of 30 for status 200 and 1 for status 404 read "200: 30, 404: 1".
    for (const auto& [status, count] : t.byStatus)
      answers += (answers.empty() ? "" : ", ") + std::to_string(status) + ": " + std::to_string(count);
    row(t.server, std::to_string(t.requests), std::to_string(t.bytes), answers.empty() ? "-" : answers);
  }
}

}  // namespace

int demoCommand(const DemoOptions& options, std::ostream& out, std::ostream& err) {
  // From the start, so a signal while publishing still ends the demo through
  // its own exit, which removes the temporary release.
  StopSignals::install();
  fs::path examples =
      options.examples.empty() ? fs::path(PREFLIGHT_SOURCE_DIR) / "examples" : options.examples;
  fs::path package = examples / "app";
  // Tested before anything is published or the writable directory is touched.
  if (!fs::is_directory(package / "res") || !fs::is_directory(examples / "release")) {
    err << "preflight demo: the sample package and release are missing under " << examples.string() << "\n";
    return kExitFailure;
  }
  fs::path writable =
      options.writable.empty() ? fs::path(PREFLIGHT_BUILD_DIR) / "demo" / "writable" : options.writable;
  try {
    // Stays in scope for the whole block, because the launch needs the servers and the report
    // afterwards still asks them for paths and tallies.
    DemoServers servers(examples, options.files);
    out << "Published resource version " << servers.report().options.resVersion << " ("
        << servers.report().records.size() << " files, " << servers.report().bytes << " bytes) to "
        << servers.publishedDir().string() << "\n"
        << "  area-list hosts: " << servers.hosts()[0] << " (down), " << servers.hosts()[1] << "\n"
        << "  mirrors:         " << servers.mirrors()[0] << " (404 for the manifest), "
        << servers.mirrors()[1] << "\n\n";

    // Done after publishing, so a failure there leaves the earlier writable directory as it was.
    // It is then created again, as remove_all takes the folder itself too.
    if (options.fresh) fs::remove_all(writable);
    fs::create_directories(writable);
    RunOptions run;
    run.package = package;
    run.writable = writable;
    run.settingsFile = servers.settingsFile();
    run.verbose = options.verbose;
    // The same check that `preflight run` applies to its arguments, since these options never went
    // through the parser.
    if (auto problem = validateRunOptions(run)) {
      err << "preflight demo: " << *problem << "\n";
      return kExitFailure;
    }
    // Blocks until the launch is over; stopping the servers after it means the records read below
    // cover the whole launch.
    int code = runLaunch(run);
    servers.stop();

    if (options.verbose) {
      out << "\nWhat the servers saw, request by request:\n";
      auto requests = servers.requests();
      if (requests.empty()) out << "  (no requests)\n";
      for (const auto& line : requests) out << "  " << line << "\n";
    } else {
      out << "\nWhat the servers saw (--verbose lists every request):\n";
    }
    describeServers(servers.tallies(), out);
    out << "\nWhere everything went:\n";
    describeDownloadRoot(writable / kDownloadRootName, out);
    out << "  writable directory: " << writable.string() << " (the stored keys live here)\n"
        << "  the published release was in " << servers.publishedDir().string() << " and is removed now\n\n";
    // The hint about a second run holds only after a normal end; for other codes the number is
    // printed instead.
    if (code == kExitNormal) {
      out << "A second `preflight demo` finds resource version " << servers.report().options.resVersion
          << " recorded and downloads nothing; `preflight demo --fresh` starts from an empty writable "
             "directory.\n";
    } else {
      out << "The launch ended with exit code " << code << ".\n";
    }
    return code;
  } catch (const std::exception& e) {
    err << "preflight demo: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace preflight
