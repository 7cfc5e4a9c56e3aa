#include "platform/desktop/StopSignals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace preflight {
namespace {

std::atomic<int> pendingSignal{0};
std::atomic<int> received{0};

void onSignal(int sig) {
  if (received.fetch_add(1) >= 1) ::_exit(128 + sig);
  int expected = 0;
  pendingSignal.compare_exchange_strong(expected, sig);
}

}  // namespace

void StopSignals::install() {
  // SDL would turn the signals into a quit event of its window otherwise.
  ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

int StopSignals::pending() { return pendingSignal.load(); }

int StopSignals::exitCode() {
  int sig = pending();
  return sig ? 128 + sig : 0;
}

}  // namespace preflight
