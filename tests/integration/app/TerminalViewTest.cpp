// The pieces of the terminal view: the line it formats, how much of a row a
// text takes, how often a line is shown and how it is drawn, and the speed it
// measures.
#include <gtest/gtest.h>

#include <sstream>

#include "ProgressLine.h"
#include "SpeedMeter.h"
#include "TerminalColumns.h"
#include "TerminalView.h"

namespace preflight {
namespace {

TEST(TerminalView, FormatsWhatTheLoadingScreenShowsWithTheDownloadsFigures) {
  struct Case {
    TerminalViewState state;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{"Loading"}, "Loading"},
      // Files queued, nothing measured yet.
      {{"Check updating resource", false, 0, 0, 12, "", 0, 3 << 20},
       "Check updating resource  0/12 files  0 B/3.0 MB"},
      {{"50.00% (150KB/s)", true, 50, 6, 12, "A tip.", 1536 << 10, 3 << 20, 512 << 10},
       "[############------------] 50.00% (150KB/s)  6/12 files  1.5 MB/3.0 MB  512.0 KB/s  0:03 left  | "
       "A tip."},
      // A download that stands still has a speed of 0 and no time left.
      {{"50.00% (150KB/s)", true, 50, 6, 12, "", 700, 2000, 0.0},
       "[############------------] 50.00% (150KB/s)  6/12 files  700 B/2.0 KB  0 B/s"},
      // Every file done: no speed or time left; a bar past its end stays full.
      {{"100.00% (0KB/s)", true, 130, 12, 12, "", 5.5 * (1 << 30), 5.5 * (1 << 30), 4096},
       "[########################] 100.00% (0KB/s)  12/12 files  5.50 GB/5.50 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTerminalView(c.state), c.line) << c.line;
  EXPECT_EQ(formatDuration(3723), "1:02:03");
  EXPECT_EQ(formatDuration(-1), "0:00");
}

TEST(TerminalView, ANarrowTerminalLosesTheTipThenTheBarThenTheEnd) {
  const TerminalViewState s{"50.00% (150KB/s)", true, 50, 6, 12, "A tip.", 1536 << 10, 3 << 20, 512 << 10};
  const std::string figures = "50.00% (150KB/s)  6/12 files  1.5 MB/3.0 MB  512.0 KB/s  0:03 left";
  const std::string whole = "[############------------] " + figures + "  | A tip.";
  struct Case {
    int columns;
    std::string line;
    int barWidth;  // what the call leaves in barWidth
  };
  const Case cases[] = {
      {0, whole, kBarWidth},
      {terminalColumns(whole), whole, kBarWidth},
      {terminalColumns(whole) - 1, "[############------------] " + figures, kBarWidth},
      {terminalColumns(figures) + 3 + 12, "[######------] " + figures, 12},
      {terminalColumns(figures) + 3 + kNarrowestBar - 1, figures, 0},
      {20, figures.substr(0, 20), 0},
  };
  for (const Case& c : cases) {
    int barWidth = kBarWidth;
    std::string line = formatTerminalView(s, c.columns, &barWidth);
    EXPECT_EQ(line, c.line) << c.columns;
    EXPECT_EQ(barWidth, c.barWidth) << c.columns;
  }
  // A bar once narrowed stays so: the line does not jump as the figures shrink.
  int barWidth = 12;
  EXPECT_EQ(formatTerminalView(s, 0, &barWidth), "[######------] " + figures + "  | A tip.");
}

TEST(TerminalView, WideCharactersTakeTwoColumnsAndAreNeverCutInTwo) {
  struct Case {
    std::string text;
    int columns;  // of the whole text
    int fitIn;    // cut to this many columns
    std::string fit;
  };
  const Case cases[] = {
      {"abc", 3, 2, "ab"},
      {"\xe8\xbf\x9e\xe6\x8e\xa5", 4, 3, "\xe8\xbf\x9e"},  // 连接: two wide characters
      {"a\xef\xbc\xa1"
       "b",
       4, 2, "a"},                               // a full-width A between narrow ones
      {"\xea\xb0\x80x", 3, 3, "\xea\xb0\x80x"},  // a Hangul syllable
      {"e\xcc\x81"
       "f",
       2, 1, "e\xcc\x81"},                   // a combining accent takes no column
      {"caf\xc3\xa9", 4, 4, "caf\xc3\xa9"},  // é: two bytes, one column
      {"ab", 2, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalColumns(c.text), c.columns) << c.text;
    EXPECT_EQ(fitToColumns(c.text, c.fitIn), c.fit) << c.text;
  }
  // A status in Chinese too wide for the terminal is cut at a character, within the columns.
  TerminalViewState s{"\xe8\xaf\xb7\xe6\xa3\x80\xe6\x9f\xa5\xe7\xbd\x91\xe7\xbb\x9c"};  // 请检查网络
  std::string line = formatTerminalView(s, 7);
  EXPECT_EQ(line, "\xe8\xaf\xb7\xe6\xa3\x80\xe6\x9f\xa5");
  EXPECT_EQ(terminalColumns(line), 6);
}

// What a ProgressLine wrote, with a clock the test sets.
struct Drawn {
  std::ostringstream out;
  int columns = 40;
  ProgressLine line;
  explicit Drawn(bool redraw, double minInterval = 1)
      : line(out, {redraw, [this] { return columns; }, minInterval}) {}
};

TEST(ProgressLine, ALineOfTheSameStateAtMostOncePerIntervalAndEveryNewStateAtOnce) {
  for (bool redraw : {false, true}) {
    SCOPED_TRACE(redraw ? "terminal" : "pipe");
    Drawn d(redraw);
    d.line.offer(0.0, "Loading", "a");
    d.line.offer(0.1, "Loading", "a");     // the line on show
    d.line.offer(0.2, "1%", "b");          // a new state: at once
    d.line.offer(0.5, "2%", "b");          // too soon
    d.line.offer(1.1, "3%", "b");          // too soon: 0.9 s after "1%"
    d.line.offer(1.2, "4%", "b");          // 1 s after
    d.line.offer(1.3, "Enter Game", "c");  // a new state again
    d.line.offer(1.4, "", "d");            // nothing to show
    d.line.finish("Enter Game");
    std::string expected =
        redraw ? "\rLoading\x1b[K\r1%\x1b[K\r4%\x1b[K\rEnter Game\x1b[K\n" : "Loading\n1%\n4%\nEnter Game\n";
    EXPECT_EQ(d.out.str(), expected);
  }
}

TEST(ProgressLine, OnATerminalTheLineIsCutToTheWidthClearedForOtherOutputAndDrawnAgain) {
  Drawn d(true, 0.25);
  d.columns = 11;
  d.line.offer(0, "0123456789abcdef", "a");
  EXPECT_EQ(d.out.str(), "\r0123456789\x1b[K");  // one column short: the terminal never wraps
  d.out.str("");
  d.line.clear();
  d.line.clear();  // nothing drawn: nothing to take away
  EXPECT_EQ(d.out.str(), "\r\x1b[K");
  d.out.str("");
  d.columns = 0;                               // the width unknown: 80
  d.line.offer(0.1, "0123456789abcdef", "a");  // cleared: drawn again at once, though the same
  EXPECT_EQ(d.out.str(), "\r0123456789abcdef\x1b[K");
  d.out.str("");
  d.line.finish("0123456789abcdef");
  EXPECT_EQ(d.out.str(), "\n");

  Drawn whole(false);
  whole.line.offer(0, "0123456789abcdef", "a");
  whole.line.clear();  // whole lines are never taken away
  whole.line.finish("0123456789abcdef");
  EXPECT_EQ(whole.out.str(), "0123456789abcdef\n");
  EXPECT_EQ(whole.line.width(), 0);
}

TEST(SpeedMeter, MeasuresTheBytesOfTheLastSecondsOnce) {
  struct Case {
    std::vector<std::pair<double, double>> samples;  // (time, bytes done)
    std::optional<double> speed;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{0, 0}, {0.5, 500}}, std::nullopt},  // less than a second of samples
      {{{0, 0}, {1, 1000}}, 1000.0},
      {{{0, 0}, {1, 0}, {2, 0}}, 0.0},  // standing still
      // Only the last five seconds count: 10 s of 100 B/s, then 1000 B/s.
      {{{0, 0}, {5, 500}, {10, 1000}, {15, 6000}}, 1000.0},
      // Fewer bytes than before: a new download, measured afresh.
      {{{0, 0}, {1, 5000}, {2, 100}, {2.5, 200}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SpeedMeter meter;
    for (auto [t, bytes] : c.samples) meter.sample(t, bytes);
    EXPECT_EQ(meter.bytesPerSecond(), c.speed) << c.samples.size();
  }
}

}  // namespace
}  // namespace preflight
