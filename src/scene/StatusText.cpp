/*
 * Turns raw download figures into the ratio and the short texts of the status line, with plain
 * functions that share no state.
 */
#include "scene/StatusText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace preflight {

double progressRatio(double downloaded, double total) {
  // NaN would slip past the comparison below and through clamp, so it is caught first.
  if (std::isnan(downloaded) || std::isnan(total)) return 0;
  if (total <= 0) return 1;
  return std::clamp(downloaded / total, 0.0, 1.0);
}

std::string percentText(double ratio) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3.2f%% ", ratio * 100);
  return buf;
}

std::string speedText(double bytesPerSecond) {
  double kb = std::floor(bytesPerSecond / 1024);
  if (!std::isfinite(kb) || kb < 0) kb = 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "(%.0fKB/s)", kb);
  return buf;
}

}  // namespace preflight
