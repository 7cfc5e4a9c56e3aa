/*
 * Drives the terminal device and the desktop native bridge through dialogs, address opening and
 * stored identifiers. Most tests run in-process with string streams and recorded exits; two fork a
 * child to get a real pseudo-terminal or no terminal. An alert is not answered inside showAlert:
 * the device hands its work to the defer option, and a test must run that queue before it can see
 * a button press or an exit code. Buttons count from 1 in the order of the alert's labels, so for
 * the retry alert 1 is "Reconnect" and 2 is "Quit".
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/AndroidAlertBridge.h"
#include "platform/ScriptHost.h"
#include "platform/desktop/DesktopNativeBridge.h"
#include "platform/desktop/TerminalDevice.h"
#include "support/TempDir.h"

namespace preflight::testing {
namespace {

const AlertRequest kRetry{
    "Update Info", "Resource download error. Please check your internet connection.", {"Reconnect", "Quit"}};
const AlertRequest kConfirm{
    "Connection to the server is interrupted.", "Please check your internet connection.", {"Confirm"}};

// A device whose deferred calls wait until the test runs them, and whose exits
// are recorded instead of taken.
struct Harness {
  TempDir dir;
  std::vector<std::function<void()>> deferred;
  std::vector<int> exits;
  std::vector<int> pressed;
  std::ostringstream diagnostics;

  // The callbacks capture this harness and the options point at its stream, so it must stay in
  // place and outlive the device; the tests declare it first.
  TerminalDeviceOptions options(std::vector<std::string> answers = {}) {
    TerminalDeviceOptions o;
    o.writableDir = dir.path();
    o.answers = std::move(answers);
    o.defer = [this](std::function<void()> f) { deferred.push_back(std::move(f)); };
    o.exitProcess = [this](int code) { exits.push_back(code); };
    // Keeps the in-process tests off the terminal they were started from; a test that wants one
    // sets the in and out streams.
    o.useSystemTerminal = false;
    o.diagnostics = &diagnostics;
    return o;
  }
  void show(TerminalDevice& device, const AlertRequest& alert) {
    device.showAlert(alert, [this](int i) { pressed.push_back(i); });
  }
  // Runs what the device deferred, and what that deferred, until nothing is left.
  void runDeferred() {
    // The bound stops a chain that defers itself for ever, so the checks fail instead of the test
    // hanging.
    for (int turn = 0; turn < 1000 && !deferred.empty(); ++turn) {
      // The queue is moved out first because a running call may push onto it, which would
      // invalidate the loop's iterators. New calls wait for the next turn.
      auto calls = std::move(deferred);
      deferred.clear();
      for (auto& f : calls) f();
    }
  }
};

TEST(TerminalDevice, AnswerPolicyPressesLabelsInTurn) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    std::vector<int> pressed;
    std::vector<int> exits;
    const char* message;
  } cases[] = {
      {"two answers", {"Reconnect", "Quit"}, {1, 2}, {}, "pressed \"Quit\""},
      // The recorded exit does not end the test, so the second alert finds no
      // answer left and asks to exit too.
      {"a label that is no button",
       {"Retry"},
       {},
       {kExitNoAnswer, kExitNoAnswer},
       "\"Retry\" is not one of its buttons (\"Reconnect\", \"Quit\")"},
      {"labels match as the prompt matches them", {" quit", "RECONNECT"}, {2, 1}, {}, "pressed \"Quit\""},
      {"answers run out", {"Quit"}, {2}, {kExitNoAnswer}, "no unattended answer left"},
      {"no policy, no terminal",
       {},
       {},
       {kExitNoAnswer, kExitNoAnswer},
       "no terminal to ask and no answer policy"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    TerminalDevice device(h.options(c.answers));
    // Both alerts are queued before either is answered, so each takes its answer in turn. With "
    // quit" and "RECONNECT" the first presses 2 and the second 1, whatever the case and the
    // leading space; with just "Quit" the second has none left and asks to exit.
    h.show(device, kRetry);
    h.show(device, kRetry);
    EXPECT_TRUE(h.pressed.empty() && h.exits.empty()) << "showAlert must not answer before it returns";
    h.runDeferred();
    EXPECT_EQ(h.pressed, c.pressed);
    EXPECT_EQ(h.exits, c.exits);
    EXPECT_NE(h.diagnostics.str().find(c.message), std::string::npos) << h.diagnostics.str();
  }
}

TEST(TerminalDevice, AsksOnTheTerminalUntilAnAnswerNamesAButton) {
  struct Case {
    const char* input;
    AlertRequest alert;
    std::vector<int> pressed;
    std::vector<int> exits;
  } cases[] = {
      {"x\n3\n0\n2\n", kRetry, {2}, {}},   {" quit \n", kRetry, {2}, {}},  // a label, in any case
      {"\n", kConfirm, {1}, {}},                                           // Enter presses the only button
      {"\n", kRetry, {}, {kExitNoAnswer}}, {"", kRetry, {}, {kExitNoAnswer}},  // input ends before an answer
  };
  // In the first case "x" is no label and 3 and 0 lie outside 1 to 2, so the device asks again
  // until "2" presses "Quit". An empty line presses nothing when there are two buttons, and the
  // end of the input then asks to exit.
  for (auto& c : cases) {
    SCOPED_TRACE(c.input);
    Harness h;
    std::istringstream in(c.input);
    std::ostringstream out;
    auto options = h.options();
    // The options hold plain pointers, so both streams are declared before the device and outlive
    // it.
    options.in = &in;
    options.out = &out;
    TerminalDevice device(options);
    h.show(device, c.alert);
    h.runDeferred();
    EXPECT_EQ(h.pressed, c.pressed);
    EXPECT_EQ(h.exits, c.exits);
    EXPECT_NE(
        out.str().find("== " + c.alert.title + " ==\n" + c.alert.message + "\n  1) " + c.alert.buttons[0]),
        std::string::npos)
        << out.str();
  }
}

TEST(TerminalDevice, APictureShowsEachDialogWhileTheTerminalOrThePolicyAnswersIt) {
  struct Case {
    const char* what;
    const char* input;  // null: no terminal
    std::vector<std::string> answers;
    std::vector<int> pressed;
    std::vector<int> exits;
    // Titles the picture was asked to show. With nobody to answer, the list stays empty: the
    // device exits without opening a dialog.
    std::vector<std::string> shown;
  } cases[] = {
      {"the terminal answers", "2\n", {}, {2}, {}, {kRetry.title}},
      {"the terminal's input ends", "", {}, {}, {kExitNoAnswer}, {kRetry.title}},
      {"the policy answers", nullptr, {"Quit"}, {2}, {}, {kRetry.title}},
      {"nobody answers", nullptr, {}, {}, {kExitNoAnswer}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    std::istringstream in(c.input ? c.input : "");
    std::ostringstream out;
    auto options = h.options(c.answers);
    if (c.input) {
      options.in = &in;
      options.out = &out;
    }
    TerminalDevice device(options);
    std::vector<std::string> shown;
    int open = 0;
    // Plays the picture: opening a dialog returns the function that closes it, and closing it
    // passes the button on to onPress. One entry in pressed therefore also shows that the device
    // does not press a second time by itself.
    device.setPictureDialogs(
        [&](const AlertRequest& alert, AlertCallback onPress) -> std::function<void(int)> {
          shown.push_back(alert.title);
          ++open;
          // Shared, because a std::function can be copied and all copies must see the same flag. A
          // second close then changes neither the count nor the presses.
          auto done = std::make_shared<bool>(false);
          return [&open, onPress, done](int button) {
            if (*done) return;
            *done = true;
            --open;
            if (onPress) onPress(button);
          };
        });
    h.show(device, kRetry);
    h.runDeferred();
    EXPECT_EQ(h.pressed, c.pressed) << "answered once, by the terminal or the policy";
    EXPECT_EQ(h.exits, c.exits);
    EXPECT_EQ(shown, c.shown);
    // Holds also when the input ends: the dialog closes although no button was pressed.
    EXPECT_EQ(open, 0) << "the picture's dialog goes with the answer";
  }
}

TEST(TerminalDevice, AlertsAfterTheDeviceIsGoneDoNothing) {
  Harness h;
  {
    // The policy would press "Quit" if the deferred work still ran, so an empty pressed list shows
    // that it found the device gone.
    TerminalDevice device(h.options({"Quit"}));
    h.show(device, kRetry);
  }
  h.runDeferred();
  EXPECT_TRUE(h.pressed.empty() && h.exits.empty());
}

// Reads from fd until text appears or the bound passes; returns all read.
std::string readUntil(int fd, const std::string& text,
                      std::chrono::seconds bound = std::chrono::seconds(10)) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + bound;
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    // Polls for 100 ms at a time so the time bound is checked again; a bare read could block past
    // it.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // Once the child is gone a pipe reads 0 and a Linux pseudo-terminal fails with an error; both
    // end the loop with what was read so far.
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Waits for the child within a bound; kills it when the bound passes.
int exitStatusOf(pid_t child) {
  int status = 0;
  // 1000 waits of 10 ms give the child about 10 seconds. The results -1 (ended by a signal) and -2
  // (timed out) lie outside 0 to 255, so they cannot pass for an exit code.
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -2;
}

// The child shows one alert on whatever terminal it has and exits with 10 plus
// the pressed button, or with the device's own code.
[[noreturn]] void showInChild(const std::string& writableDir) {
  std::vector<std::function<void()>> deferred;
  TerminalDeviceOptions o;
  o.writableDir = writableDir;
  o.defer = [&](std::function<void()> f) { deferred.push_back(std::move(f)); };
  // _exit, not exit: the forked child must not run the test program's exit handlers or flush its
  // copy of the parent's buffers.
  o.exitProcess = [](int code) { _exit(code); };
  // Ignores the delay asked for and waits 10 ms, so repeated checks by the device go quickly
  // without spinning.
  o.later = [&](double, std::function<void()> f) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    deferred.push_back(std::move(f));
  };
  TerminalDevice device(o);
  device.showAlert(kRetry, [](int i) { _exit(10 + i); });
  for (int turn = 0; turn < 2000 && !deferred.empty(); ++turn) {
    auto calls = std::move(deferred);
    deferred.clear();
    for (auto& f : calls) f();
  }
  // Reached when the queue runs dry or the turns run out with no answer; 99 is neither a button's
  // code nor one the tests expect.
  _exit(99);
}

TEST(TerminalDevice, ADialogIsAnsweredOnAPseudoTerminal) {
  TempDir dir;
  int master = -1;
  // The child gets the pseudo-terminal as its standard streams and controlling terminal; the
  // parent types and reads at the master end.
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) showInChild(dir.path());
  // Waits for the prompt, so the answer is written when the device is ready for it.
  std::string shown = readUntil(master, "Answer [1-2]: ");
  EXPECT_NE(shown.find("== Update Info =="), std::string::npos) << shown;
  EXPECT_NE(shown.find("  2) Quit"), std::string::npos) << shown;
  ASSERT_EQ(::write(master, "2\n", 2), 2);
  // 10 plus button 2, "Quit".
  EXPECT_EQ(exitStatusOf(child), 12);
  ::close(master);
}

TEST(TerminalDevice, AnUnattendedRunWithoutPolicyEndsWithItsExitCode) {
  TempDir dir;
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();  // no controlling terminal any more
    // Standard input has to go as well as the controlling terminal, or the device could still find
    // a terminal to ask.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, STDIN_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    showInChild(dir.path());
  }
  ::close(err[1]);
  // The parent has closed its write end, so a child that dies silently gives end of file here
  // instead of using up the whole bound.
  std::string message = readUntil(err[0], "\n");
  EXPECT_EQ(exitStatusOf(child), kExitNoAnswer);
  EXPECT_NE(message.find("cannot answer the dialog \"Update Info\""), std::string::npos) << message;
  ::close(err[0]);
}

TEST(TerminalDevice, OpensAddressesWithoutAShell) {
  Harness h;
  std::string script = h.dir / "opener";
  // Each start of the opener adds one line: its argument count and first argument.
  h.dir.put("opener", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$0.log\"\n");
  ::chmod(script.c_str(), 0755);
  auto options = h.options();
  options.opener = script;
  TerminalDevice device(options);
  // The opener runs on its own; waits (with a bound) until its log holds a line.
  auto logOnceItHas = [&](const std::string& line) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string log;
    while (std::chrono::steady_clock::now() < end) {
      // The log does not exist until the opener has first run.
      log = std::filesystem::exists(script + ".log") ? h.dir.read("opener.log") : "";
      if (log.find(line) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return log;
  };

  // Holds what a shell would act on: a semicolon, quotes, a variable and two forms of command
  // substitution. The log must show it unchanged as a single argument.
  const std::string url = "https://example.test/up?a=1&b=2;touch \"$HOME/x\" $(touch pwned) `id`";
  device.openURL(url);
  EXPECT_EQ(device.lastUrl(), url);
  EXPECT_EQ(logOnceItHas("1|" + url + "\n"), "1|" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  device.openURL("--help");  // no scheme: could pass for an option, so not opened
  EXPECT_EQ(device.lastUrl(), "--help");
  // An address opened after it comes next in the log, with nothing between.
  const std::string after = "https://example.test/after";
  device.openURL(after);
  // Compares the whole log, so a line for "--help" between the two addresses would fail.
  EXPECT_EQ(logOnceItHas("1|" + after + "\n"), "1|" + url + "\n1|" + after + "\n");
}

TEST(TerminalDevice, IdentifiersAreMadeOncePerWritableDirectory) {
  Harness a, b;
  std::string ad, udid;
  {
    TerminalDevice first(a.options());
    ad = first.advertisingId();
    udid = first.openUdid();
  }
  EXPECT_EQ(ad.size(), 36u);
  // Index 14 is the version digit of a UUID, after 8 digits, a dash, 4 digits and a dash; 4 marks
  // a random one.
  EXPECT_EQ(ad[14], '4');
  EXPECT_NE(ad, udid);
  TerminalDevice again(a.options());
  EXPECT_EQ(again.advertisingId(), ad);
  EXPECT_EQ(again.openUdid(), udid);
  TerminalDevice elsewhere(b.options());
  EXPECT_NE(elsewhere.advertisingId(), ad);

  // Spoils one identifier and keeps the other: the bad one must be made anew and written back,
  // while the good one stays as it was.
  a.dir.put("device-ids", "advertisingId=garbage\nopenUdid=" + udid + "\n");
  TerminalDevice repaired(a.options());
  EXPECT_EQ(repaired.openUdid(), udid);
  EXPECT_EQ(repaired.advertisingId().size(), 36u);
  EXPECT_NE(a.dir.read("device-ids").find("advertisingId=" + repaired.advertisingId()), std::string::npos);

  EXPECT_FALSE(again.systemVersion().empty());
  EXPECT_FALSE(again.deviceModel().empty());
  again.setKeepScreenOn(true);
  EXPECT_TRUE(again.keepScreenOn());
}

TEST(DesktopNativeBridge, EveryCallReachesNoMethod) {
  DesktopNativeBridge bridge;
  bool called = false;
  BridgeCallback cb = [&](const std::string&) { called = true; };
  auto a = bridge.callStaticMethod("org/example/Sdk", "getBundleID", {std::string("x"), cb},
                                   "()Ljava/lang/String;");
  auto b = bridge.callClassMethod("AllInOneSDK", "getAppVersion", {{"callback", cb}});
  // One check for both calls: neither may report success, return a value or run the callback.
  EXPECT_FALSE(a.ok || a.value || b.ok || b.value || called);
}

TEST(DesktopNativeBridge, TheAndroidAlertIsAskedAndAnsweredAsTheAndroidSideAnswers) {
  std::vector<AlertRequest> asked;
  AlertCallback press;
  DesktopNativeBridge bridge([&](const AlertRequest& alert, AlertCallback onPress) {
    asked.push_back(alert);
    // Keeps the callback, so the test decides when and which button is pressed.
    press = std::move(onPress);
  });
  std::vector<std::string> answers;
  BridgeCallback cb = [&](const std::string& answer) { answers.push_back(answer); };
  const std::vector<std::string> labels{"Reconnect", "Quit"};
  auto call = [&](std::vector<BridgeArg> args, const std::string& signature = kAndroidAlertSignature) {
    return bridge.callStaticMethod(kAndroidAlertClass, kAndroidAlertMethod, args, signature);
  };

  EXPECT_TRUE(call({std::string("T"), std::string("M"), labels, cb}).ok);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "T");
  EXPECT_EQ(asked[0].message, "M");
  EXPECT_EQ(asked[0].buttons, labels);
  EXPECT_TRUE(answers.empty()) << "the answer comes when a button is pressed";
  press(2);
  press(1);
  // Each press gives its own answer, in the order pressed: button 2 the constant, button 1 the
  // JSON text.
  EXPECT_EQ(answers, (std::vector<std::string>{kAndroidSecondButtonAnswer, R"({"buttonIndex":"1"})"}));

  EXPECT_TRUE(call({std::string("T"), std::string("M"), std::vector<std::string>{}, cb}).ok);
  // An empty label list becomes one button with an empty label, as a dialog without buttons could
  // not be answered.
  EXPECT_EQ(asked.back().buttons, std::vector<std::string>{""}) << "still a button to press";

  // Calls that do not fit the method reach none, and ask nothing.
  asked.clear();
  EXPECT_FALSE(call({std::string("T"), std::string("M"), labels, cb}, "()V").ok);
  // Four arguments, but labels and message have changed places, so the types do not fit.
  EXPECT_FALSE(call({std::string("T"), labels, std::string("M"), cb}).ok);
  // The callback is left out.
  EXPECT_FALSE(call({std::string("T"), std::string("M"), labels}).ok);
  EXPECT_FALSE(bridge.callStaticMethod(kAndroidAlertClass, "showToast", {std::string("T")}, "()V").ok);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace preflight::testing
