#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/desktop/StopSignals.h"

namespace preflight {
namespace {

// In a child process: the first signal is only noted; the
// second ends the process at once with 128 + its number.
TEST(StopSignals, TheFirstSignalAsksTheSecondEndsAtOnce) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StopSignals::install();
      ::raise(sig);
      if (StopSignals::pending() != sig || StopSignals::exitCode() != 128 + sig) ::_exit(97);
      ::raise(sig);
      ::_exit(99);  // not reached when the second signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
  }
}

}  // namespace
}  // namespace preflight
