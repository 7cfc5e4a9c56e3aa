#pragma once
// The texts of the status line during a download.
#include <string>

namespace preflight {

// downloaded / total, capped to 0..1. A total of 0 (every changed file listed
// with size 0) has nothing left to weigh, so it counts as done: 1. Values that
// are not numbers count as 0.
double progressRatio(double downloaded, double total);
// ratio * 100 with two decimals, a percent sign and a blank: "5.00% ".
std::string percentText(double ratio);
// "(" + whole kilobytes per second, cut down + "KB/s)": 153600 gives "(150KB/s)".
std::string speedText(double bytesPerSecond);

}  // namespace preflight
