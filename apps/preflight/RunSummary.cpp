/*
 * Turns the figures of a finished run into text. formatRunSummary builds the block line by line
 * and falls back on exitCodeMeaning when the run gave no reason of its own. Nothing is printed
 * here; the caller gets a string.
 */
#include "RunSummary.h"

#include <cstdio>

#include "platform/ScriptHost.h"

namespace preflight {
namespace {

// Without a '?', find gives npos and substr keeps the whole address.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

std::string number(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string exitCodeMeaning(int code) {
  switch (code) {
    case kExitNormal:
      return "the game ended the process";
    case kExitFailure:
      return "a failure";
    case kExitBadArguments:
      return "bad arguments or settings";
    case kExitByDialog:
      return "a dialog ended the process";
    case kExitNoAnswer:
      return "a dialog had nobody to answer it";
    case kExitGameFailed:
      return "the game did not start";
    case kExitStrict:
      return "--strict: the run gave up a file or the game did not start";
    case kExitInterrupted:
      return "interrupted (SIGINT or the window was closed)";
    case kExitTerminated:
      return "terminated (SIGTERM)";
    // A code outside the table still gets a readable text, with its number.
    default:
      return "exit code " + std::to_string(code);
  }
}

std::string formatRunSummary(const RunSummary& s) {
  std::string out = "preflight run: summary\n";
  out +=
      "  area list: " + (s.areaList.empty() ? std::string("none accepted") : withoutQuery(s.areaList)) + "\n";
  out += "  mirror:    " + (s.mirror.empty() ? std::string("none used") : s.mirror) + "\n";
  // Finished files include those given up: 10 finished with 2 given up means 8 fetched. The cast
  // keeps the subtraction signed.
  int fetched = s.filesFinished - static_cast<int>(s.givenUp.size());
  out += "  files:     " + std::to_string(fetched) + " of " + std::to_string(s.filesQueued) + " fetched, " +
         number("%.0f", s.bytesSaved) + " of " + number("%.0f", s.bytesQueued) + " bytes";
  if (!s.givenUp.empty()) out += "; " + std::to_string(s.givenUp.size()) + " given up";
  out += "\n";
  for (const GivenUpFile& f : s.givenUp) {
    // Status 0 means there is no HTTP answer to report, and the line then says the path lay
    // outside the download root.
    out += "    given up: " + f.path + " (" +
           (f.status ? "HTTP " + std::to_string(f.status) : std::string("outside the download root")) + ")\n";
  }
  out += "  time:      " + number("%.1f", s.seconds) + " s\n";
  out += "  exit:      " + std::to_string(s.exitCode) + ", " +
         (s.exitReason.empty() ? exitCodeMeaning(s.exitCode) : s.exitReason) + "\n";
  return out;
}

}  // namespace preflight
