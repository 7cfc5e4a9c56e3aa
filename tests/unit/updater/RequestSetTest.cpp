#include <gtest/gtest.h>

#include "platform/sim/SimHttpClient.h"
#include "updater/RequestSet.h"

namespace preflight {
namespace {

using sim::SimHttpAnswer;

// The downloads start each next file from the end of the one before, inside
// its callback. Such a chain must hold only the requests still running, or an
// update holds every request (and its headers) it ever made.
TEST(RequestSet, AChainOfRequestsEachStartedFromTheLastOnesEndHoldsOnlyTheOnesRunning) {
  sim::SimClock clock;
  sim::SimHttpClient http{clock};
  http.onPrefix("http://h/").always(SimHttpAnswer::ok("body"));
  constexpr int kChain = 20;
  std::vector<std::weak_ptr<HttpRequest>> made;
  std::vector<bool> ownAliveAfterNext;
  RequestSet requests{http};
  std::function<void()> startNext = [&] {
    auto request = requests.startRequest("http://h/" + std::to_string(made.size()), 0, "",
                                         [&](const std::string& event, HttpRequest& r) {
                                           if (event != "completed") return;
                                           requests.finishRequest(r);
                                           std::weak_ptr<HttpRequest> own = made.back();
                                           if (made.size() < kChain) startNext();
                                           // Starting the next one released the finished ones, but not this
                                           // one.
                                           ownAliveAfterNext.push_back(!own.expired());
                                         });
    made.push_back(request);
  };
  startNext();
  while (http.inFlight() > 0) {
    http.waitUntil(clock.now() + 1);
    http.pump();
  }
  ASSERT_EQ(made.size(), static_cast<std::size_t>(kChain));
  EXPECT_EQ(ownAliveAfterNext, std::vector<bool>(kChain, true));
  // The last two finished after the last start: held until the next one or the set's end.
  for (int i = 0; i + 2 < kChain; ++i) EXPECT_TRUE(made[i].expired()) << "request " << i << " is still held";
  EXPECT_FALSE(made[kChain - 2].expired());
}

}  // namespace
}  // namespace preflight
