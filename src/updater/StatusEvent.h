#pragma once
// The status events by which the updater tells the loading scene what it does.
// The handler is called synchronously on the engine thread, from inside the
// updater's network callbacks and delayed calls.
//
//   "state"          text "Check updating resource", after each manifest request starts
//   "downloadStart"  text "0/" + file count, once per fetched manifest with files to fetch
//   "progress"       ProgressValue, after each file has been saved and recorded
//   "success"        text "Enter Game", once per update
//   "error"          text; never sent by the updater, accepted by receivers
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace preflight {

// Bytes of the saved files so far, and of every queued file (manifest sizes,
// not bytes received). A file given up on a 4xx status never adds its size,
// so downloaded can stay below total at the end.
struct ProgressValue {
  double downloaded = 0;
  double total = 0;
  bool operator==(const ProgressValue&) const = default;
};

// Names offered to other code; only kDownStart is ever sent.
struct UpdaterStateNames {
  std::string_view kDownStart = "downloadStart";
  std::string_view kDownDone = "downloadDone";
  std::string_view kUncompressStart = "uncompressStart";
  std::string_view kUncompressDone = "uncompressDone";
  std::string_view unknown = "stateUnknown";
};
struct UpdaterErrorNames {
  std::string_view kCreateFile = "errorCreateFile";
  std::string_view kNetwork = "errorNetwork";
  std::string_view kNoNewVersion = "errorNoNewVersion";
  std::string_view kUncompress = "errorUncompress";
  std::string_view unknown = "errorUnknown";
};

using StatusValue = std::variant<std::string, ProgressValue>;
using StatusHandler = std::function<void(const std::string& event, const StatusValue& value)>;

}  // namespace preflight
