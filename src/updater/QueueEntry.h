#pragma once
// One file of the download queue: a manifest path and its value (checksum
// "_" size). Written path "@" value where a text is wanted (logs, tests).
#include <string>

namespace preflight {

struct QueueEntry {
  std::string path;
  std::string value;

  std::string text() const { return path + "@" + value; }
  bool operator==(const QueueEntry&) const = default;
};

}  // namespace preflight
