#pragma once
// The few lines a desktop run ends with on standard error, for the person or
// the CI job that started it: where the area list and the files came from,
// what was fetched and given up, how long it took and why it ended.
#include <string>
#include <vector>

#include "updater/DownloadScheduler.h"

namespace preflight {

struct RunSummary {
  std::string areaList;  // the accepted area list's address ("" when none was)
  std::string mirror;    // the version folder the files came from ("" when no manifest was fetched)
  int filesQueued = 0;
  int filesFinished = 0;  // saved or given up
  double bytesSaved = 0;
  double bytesQueued = 0;
  std::vector<GivenUpFile> givenUp;
  double seconds = 0;
  int exitCode = 0;
  std::string exitReason;  // "" for the table's meaning of the code
};

// What an exit code means, as README's table says.
std::string exitCodeMeaning(int code);
// The summary, one item a line, each ending with "\n".
std::string formatRunSummary(const RunSummary& summary);

}  // namespace preflight
