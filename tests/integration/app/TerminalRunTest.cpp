// What `preflight run` prints while it loads, as a person at a terminal and a
// CI log see it: on a terminal one line redrawn in place within the width,
// cleared before a dialog; in a pipe whole lines, one a second at most and one
// at each change of state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>

#include "ProgramRun.h"
#include "ReleaseServer.h"
#include "TerminalColumns.h"
#include "platform/ScriptHost.h"

namespace preflight::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Every file of the download done: "N/N files".
const std::regex kAllFiles(R"(  (\d+)/\1 files  )");

// What the run printed before the game took over.
std::string beforeTheGame(const std::string& out) {
  return out.substr(0, out.find("Sample game 1.1 started"));
}

// A release of 20 files whose tenth stalls until release(), so the download
// lasts while the test watches it.
ReleaseOptions stallingRelease() {
  ReleaseOptions options;
  options.extraFiles = 20;
  options.held = {ReleaseServer::pathOf(ReleaseServer::extraFile(10))};
  return options;
}

TEST(TerminalRun, OnATerminalTheProgressIsOneLineRedrawnInPlaceWithinTheWidth) {
  constexpr int kColumns = 72;
  ReleaseServer server(stallingRelease());
  TempDir device;
  Program run(server.runArgs(device / "w"), {.terminalColumns = kColumns});
  // The measured speed and the time left come once a second of the download has been seen.
  bool measured = run.waitFor([&] { return contains(run.outSoFar(), " left"); });
  server.release();
  ProgramResult r = run.wait();
  ASSERT_TRUE(measured) << r.out;
  EXPECT_EQ(r.code, kExitNormal) << r.err;
  ASSERT_TRUE(contains(r.out, "Sample game 1.1 started")) << r.out;

  // One row: every draw starts at its beginning and clears what is left of it;
  // the only new row is the one that ends the line when the game takes over.
  std::string shown = beforeTheGame(r.out);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");
  shown.resize(shown.size() - 2);
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  std::vector<std::string> draws;
  std::stringstream parts(shown);
  for (std::string part; std::getline(parts, part, '\r');) {
    if (part.empty()) continue;
    ASSERT_GE(part.size(), 3u) << part;
    EXPECT_EQ(part.substr(part.size() - 3), "\x1b[K") << part;
    std::string text = part.substr(0, part.size() - 3);
    EXPECT_LT(terminalColumns(text), kColumns) << text;
    draws.push_back(text);
  }
  ASSERT_GE(draws.size(), 4u) << shown;
  EXPECT_EQ(draws.front(), "Loading");
  auto figures = std::find_if(draws.begin(), draws.end(), [](const std::string& d) {
    return std::regex_search(
        d, std::regex(R"(  \d+/\d+ files  [0-9.]+ [KM]?B/[0-9.]+ [KM]?B  [0-9.]+ [KM]?B/s  \d+:\d\d left)"));
  });
  EXPECT_NE(figures, draws.end()) << "files, bytes, the measured speed and the time left\n" << shown;
  EXPECT_TRUE(contains(draws.back(), "100.00%")) << draws.back();
  EXPECT_TRUE(std::regex_search(draws.back(), kAllFiles)) << draws.back();
}

TEST(TerminalRun, InAPipeLinesComeAtMostOnceASecondAndAtEachChangeOfState) {
  // A terminal that cannot redraw (TERM=dumb) gets the same lines as a pipe.
  for (bool dumbTerminal : {false, true}) {
    SCOPED_TRACE(dumbTerminal ? "TERM=dumb" : "a pipe");
    ReleaseServer server(stallingRelease());
    TempDir device;
    ProgramOptions options;
    if (dumbTerminal) options = {.env = {{"TERM", "dumb"}}, .terminalColumns = 40};
    auto began = std::chrono::steady_clock::now();
    Program run(server.runArgs(device / "w"), options);
    // Three lines of the download, the stalled file keeping it going.
    bool going = run.waitFor([&] { return count(run.outSoFar(), " files") >= 3; });
    server.release();
    ProgramResult r = run.wait();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(going) << r.out;
    EXPECT_EQ(r.code, kExitNormal) << r.err;

    std::string shown = std::regex_replace(beforeTheGame(r.out), std::regex("\r\n"), "\n");
    EXPECT_EQ(shown.find_first_of("\r\x1b"), std::string::npos) << "plain lines\n" << shown;
    std::vector<std::string> lines;
    std::stringstream in(shown);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 5u) << shown;
    // Each state has its line, in order: the screen, the manifest's status, the
    // downloads starting, and success with the bar full; whole, whatever the width.
    EXPECT_EQ(lines[0], "Loading");
    EXPECT_EQ(lines[1], "Check updating resource");
    EXPECT_TRUE(
        std::regex_match(lines[2], std::regex(R"(Check updating resource  0/\d+ files  0 B/[0-9.]+ KB)")))
        << lines[2];
    EXPECT_EQ(lines.back().rfind("[########################] 100.00% ", 0), 0u) << lines.back();
    EXPECT_TRUE(std::regex_search(lines.back(), kAllFiles)) << lines.back();
    // The lines of the download itself: one when it starts, then one a second
    // at most over the whole run.
    std::size_t downloading = lines.size() - 3;
    EXPECT_LE(static_cast<double>(downloading), took.count() + 1) << shown;
  }
}

TEST(TerminalRun, ADialogOnTheTerminalClearsTheLineFirstAndNothingIsDrawnWhileItAsks) {
  // Two dialogs: one beside a failure's cause line on standard error (a dead
  // area-list host), one with nothing else to say (mobile data before an update).
  int dead = 0;
  {
    LoopbackServer gone;  // bound and let go: nothing listens on its port afterwards
    dead = std::stoi(gone.url("").substr(gone.url("").rfind(':') + 1));
  }
  ReleaseServer server;
  struct Case {
    bool deadHost;
    std::string title, answer;
    int code;
  };
  const Case cases[] = {
      {true, "Connection to the server is interrupted.", "Quit", kExitByDialog},
      {false, "Update Info", "Update", kExitNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    std::vector<std::string> args = server.runArgs(dir / "w");
    if (c.deadHost) {
      dir.put("settings.json", "{\"HOSTS\": [\"http://127.0.0.1:" + std::to_string(dead) +
                                   "/serverlist\"], \"SPLASHIMAGES\": []}");
      args.back() = dir / "settings.json";
    } else {
      args.insert(args.end(), {"--network", "mobile"});
    }
    Program run(args, {.terminalColumns = 60, .controllingTerminal = true});
    const std::string prompt = "Answer [1-2]: ";
    ASSERT_TRUE(run.waitFor([&] { return contains(run.outSoFar(), prompt); })) << run.outSoFar();
    run.type("9\n");  // no such button: asked again, with frames going on meanwhile
    ASSERT_TRUE(run.waitFor([&] { return count(run.outSoFar(), prompt) >= 2; })) << run.outSoFar();
    run.type(c.answer + "\n");
    ProgramResult r = run.wait();
    EXPECT_EQ(r.code, c.code) << r.err;

    std::size_t dialog = r.out.find("== " + c.title + " ==");
    ASSERT_NE(dialog, std::string::npos) << r.out;
    EXPECT_TRUE(contains(r.out.substr(0, dialog), "\rLoading\x1b[K")) << "the line stood before";
    EXPECT_EQ(r.out.rfind("\r\x1b[K\r\n", dialog), dialog - 6) << "and was taken away first:\n" << r.out;
    std::size_t secondPrompt = r.out.find(prompt, r.out.find(prompt, dialog) + prompt.size());
    EXPECT_FALSE(contains(r.out.substr(dialog, secondPrompt - dialog), "\x1b[K"))
        << "nothing drawn over the question\n"
        << r.out;
  }
}

}  // namespace
}  // namespace preflight::testing
