#pragma once
// What the loading screen shows at one moment, read by views other than the
// screen itself (the terminal view of a desktop run).
#include <string>

namespace preflight {

struct LoadingScreenState {
  std::string status;  // the status line's text; "" before "enter"
  bool hasBar = false;
  double percent = 0;  // the bar, 0..100
  std::string tip;     // the loading tip on show
};

}  // namespace preflight
