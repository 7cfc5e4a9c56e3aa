#pragma once
// A read-only view of the update under way, for the displays (the loading
// scene's speed text, the terminal view's file count). Taken by value: it
// never changes the updater.
namespace preflight {

struct DownloadProgress {
  int filesTotal = 0;  // entries the fetched manifest queued
  int filesDone = 0;   // entries finished: saved, given up (4xx) or refused
  double bytesDone = 0;
  double bytesTotal = 0;
  double bytesPerSecond = 1;  // the speed estimate, never below 1
  bool alertShowing = false;  // the download-error alert waits for an answer
  bool finished = false;      // every entry finished and "success" is on its way
  bool operator==(const DownloadProgress&) const = default;
};

}  // namespace preflight
