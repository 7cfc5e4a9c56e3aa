#include <gtest/gtest.h>

#include "TerminalView.h"

namespace preflight {
namespace {

TEST(TerminalView, FormatsWhatTheLoadingScreenShows) {
  struct Case {
    TerminalViewState state;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{"Loading"}, "Loading"},
      {{"Check updating resource", false, 0, 0, 12}, "Check updating resource  0/12 files"},
      {{"50.00% (150KB/s)", true, 50, 6, 12, "A tip."},
       "[############------------] 50.00% (150KB/s)  6/12 files  | A tip."},
      // A bar past its end stays full.
      {{"100.00% (0KB/s)", true, 130, 12, 12}, "[########################] 100.00% (0KB/s)  12/12 files"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTerminalView(c.state), c.line) << c.line;
}

}  // namespace
}  // namespace preflight
