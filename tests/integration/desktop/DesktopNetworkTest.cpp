#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/desktop/DesktopNetwork.h"

namespace preflight::testing {
namespace {

using Interfaces = std::vector<NetworkInterface>;

TEST(DesktopNetwork, ReadsAvailabilityFromTheInterfaces) {
  struct Case {
    const char* what;
    Interfaces interfaces;
    bool available;
  } cases[] = {
      {"nothing", {}, false},
      {"loopback only", {{"lo", true, true, true}}, false},
      {"link down", {{"lo", true, true, true}, {"eth0", false, false, true}}, false},
      {"link-local address only", {{"eth0", true, false, false}}, false},
      {"a wired link", {{"lo", true, true, true}, {"eth0", true, false, true}}, true},
      {"a wireless link beside a dead one",
       {{"eth0", false, false, false}, {"wlan0", true, false, true}},
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopNetwork net([&] { return c.interfaces; }, [](const std::string&) { return true; });
    EXPECT_EQ(net.internetAvailable(), c.available);
    EXPECT_EQ(net.connectionStatus(), c.available ? kWifi : kNotConnected);
  }
}

TEST(DesktopNetwork, OverridesWinOverTheMachine) {
  DesktopNetwork net(
      [] {
        return Interfaces{{"eth0", true, false, true}};
      },
      [](const std::string&) { return true; });
  struct Case {
    const char* text;
    bool available;
    int status;
    bool reachable;
  } cases[] = {
      {"wifi", true, kWifi, true}, {"mobile", true, kMobile, true}, {"offline", false, kNotConnected, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto o = DesktopNetwork::parseOverride(c.text);
    ASSERT_TRUE(o);
    net.setOverride(*o);
    EXPECT_EQ(net.internetAvailable(), c.available);
    EXPECT_EQ(net.connectionStatus(), c.status);
    EXPECT_EQ(net.hostReachable("localhost"), c.reachable);
  }
  EXPECT_FALSE(DesktopNetwork::parseOverride("WiFi"));
  EXPECT_FALSE(DesktopNetwork::parseOverride(""));
}

TEST(DesktopNetwork, TheMachineHasALoopbackInterface) {
  auto list = DesktopNetwork::systemInterfaces();
  bool loopback = false;
  for (auto& i : list) loopback = loopback || (i.loopback && i.up);
  EXPECT_TRUE(loopback);
}

TEST(DesktopNetwork, ReachabilityIsABoundedLookup) {
  DesktopNetwork real;
  EXPECT_TRUE(real.hostReachable("localhost"));
  EXPECT_TRUE(real.hostReachable("127.0.0.1"));
  EXPECT_FALSE(real.hostReachable(""));

  // A resolver that never answers in time: the answer is no, and the lookup is
  // let go afterwards so the thread can end.
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  DesktopNetwork slow([] { return Interfaces{}; },
                      [gate](const std::string&) {
                        std::unique_lock lock(gate->m);
                        gate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate->open; });
                        return true;
                      },
                      std::chrono::milliseconds(50));
  EXPECT_FALSE(slow.hostReachable("example.test"));
  {
    std::lock_guard lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();

  DesktopNetwork failing([] { return Interfaces{}; }, [](const std::string&) { return false; });
  EXPECT_FALSE(failing.hostReachable("example.test"));
}

}  // namespace
}  // namespace preflight::testing
