/*
 * Exercises the simulated device, native bridge and script host that stand in for the real
 * platform. Each is scripted first, then driven through its calls, then asked what it recorded:
 * alerts with the button pressed, bridge calls with their arguments, modules loaded. Numbering
 * differs between them: buttons count from 1, while alert records and positional call arguments
 * count from 0.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDevice.h"
#include "platform/sim/SimNativeBridge.h"
#include "platform/sim/SimScriptHost.h"

namespace preflight::sim {
namespace {

TEST(SimDevice, TestAnswersTheNewestPendingAlert) {
  SimDevice device;
  std::vector<std::string> log;
  EXPECT_FALSE(device.press(1));
  // Runs inside press(2) further down, so the third alert is recorded while the first is still
  // being answered.
  device.showAlert({"T1", "M1", {"Reconnect", "Quit"}}, [&](int i) {
    log.push_back("first:" + std::to_string(i));
    device.showAlert({"T3", "M3", {"OK"}}, nullptr);  // a callback may raise the next alert
  });
  device.showAlert({"T2", "M2", {"OK"}}, [&](int i) { log.push_back("second:" + std::to_string(i)); });
  ASSERT_NE(device.pendingAlert(), nullptr);
  EXPECT_EQ(device.pendingAlert()->request.title, "T2");
  // Answers T2, the alert raised last; T1 becomes pending again and is the one answered by the
  // next press.
  EXPECT_TRUE(device.press(1));
  EXPECT_EQ(device.pendingAlert()->request.title, "T1");
  EXPECT_TRUE(device.press(2));
  EXPECT_EQ(log, (std::vector<std::string>{"second:1", "first:2"}));
  ASSERT_EQ(device.alerts().size(), 3u);
  EXPECT_EQ(device.alerts()[0].pressed, 2);
  EXPECT_EQ(device.alerts()[0].request.buttons, (std::vector<std::string>{"Reconnect", "Quit"}));
  EXPECT_TRUE(device.press(1)) << "an alert without callback can be answered too";
  EXPECT_EQ(device.pendingAlert(), nullptr);
}

TEST(SimNativeBridge, ScriptedFailingAndUnknownMethods) {
  SimNativeBridge bridge;
  bridge.answer("C", "m", std::optional<std::string>("v"));
  bridge.answer("C", "none", std::nullopt);
  std::string got;
  // The callback passed as an argument is kept with the call. It is invoked near the end of the
  // test, after three further calls that carried none.
  auto r = bridge.callStaticMethod("C", "m",
                                   {std::string("a"), BridgeCallback([&](const std::string& s) { got = s; })},
                                   "(Ljava/lang/String;I)V");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, "v");
  EXPECT_EQ(bridge.callClassMethod("C", "none", {{"k", std::string("x")}}).value, std::nullopt);
  EXPECT_FALSE(bridge.callClassMethod("C", "missing", {}).ok);
  // Replaces the answer "v" given earlier for the same class and method.
  bridge.fail("C", "m");
  EXPECT_FALSE(bridge.callStaticMethod("C", "m", {}, "()V").ok);
  // Calls that failed or met no scripted answer are recorded as well, which makes four.
  ASSERT_EQ(bridge.calls().size(), 4u);
  EXPECT_EQ(bridge.calls()[0].signature, "(Ljava/lang/String;I)V");
  EXPECT_EQ(bridge.calls()[0].text(0), "a");
  EXPECT_EQ(bridge.calls()[1].text("k"), "x");
  EXPECT_TRUE(bridge.invokeLastCallback("answer"));
  EXPECT_EQ(got, "answer");
}

TEST(SimScriptHost, ModulesLoadFromPreloadSearchPathAndLoadedArchives) {
  SimScriptHost host;
  int calls = 0;
  host.preload("pre", [&] { ++calls; });
  host.addModule("onPath", SimModule{{{"go", [&] { calls += 10; }}}, nullptr});
  host.addArchive("/pkg/game.zip", {{"GameClient", SimModule{{{"start", [&] { calls += 100; }}}, nullptr}}});
  EXPECT_THROW(host.require("GameClient"), ScriptError) << "not loadable before its archive";
  EXPECT_FALSE(host.loadArchive("/pkg/missing.zip"));
  EXPECT_TRUE(host.loadArchive("/pkg/game.zip"));
  // The first "pre" adds 1 and the second adds nothing. With 10 from "go" and 100 from "start" the
  // total is 111.
  for (const char* m : {"pre", "pre", "onPath", "GameClient"}) host.require(m);
  host.call("onPath", "go");
  host.call("GameClient", "start");
  EXPECT_EQ(calls, 111) << "a loaded module is not run again";
  EXPECT_THROW(host.call("GameClient", "stop"), ScriptError);
  // Drops both the preload entry and the loaded mark, so a new require() has no source left and
  // throws.
  host.forget("pre");
  EXPECT_FALSE(host.isPreloaded("pre"));
  EXPECT_FALSE(host.isLoaded("pre"));
  EXPECT_THROW(host.require("pre"), ScriptError);
}

TEST(SimScriptHost, FailingLoadLeavesTheModuleUnloadedAndExitKeepsTheFirstCode) {
  SimScriptHost host;
  // The second member runs when the module is loaded, so this one throws out of require().
  host.addModule("bad", SimModule{{}, [] { throw ScriptError("boom"); }});
  EXPECT_THROW(host.require("bad"), ScriptError);
  EXPECT_FALSE(host.isLoaded("bad"));
  std::string handled;
  host.setErrorHandler([&](const std::string& e) { handled = e; });
  host.reportError("oops");
  EXPECT_EQ(handled, "oops");
  EXPECT_NE(host.traceback("msg", 2).find(SimScriptHost::kTracebackMarker), std::string::npos);
  // The simulated exit returns to its caller, so later code may call it again; the 0 that follows
  // must not hide the 3.
  host.exit(3);
  host.exit(0);
  EXPECT_TRUE(host.exited());
  EXPECT_EQ(host.exitCode(), 3);
}

}  // namespace
}  // namespace preflight::sim
