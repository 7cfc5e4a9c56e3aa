#include "TerminalView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TerminalColumns.h"
#include "engine/Engine.h"
#include "launch/Launcher.h"
#include "launch/UpdateApp.h"
#include "scene/UpdateScene.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

// The bar, `width` marks between its brackets.
std::string bar(double percent, int width) {
  int filled = static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) / 100 * width));
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(width - filled), '-') + "]";
}

// What the line is about: the updater's latest status event (a download's
// progress events all count as one state), the status text where it names the
// step, the download alert.
std::string stateOf(const UpdateScene& scene, const DownloadProgress& progress) {
  const std::string& event = scene.lastStatusEvent();
  std::string state =
      event == "progress" || event == "downloadStart" ? "download" : event + ": " + scene.statusText();
  if (event.empty()) state = scene.screenState().status;
  if (progress.alertShowing) state += " (alert)";
  return state;
}

}  // namespace

std::string formatBytes(double bytes) {
  char buf[32];
  constexpr double kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (!(bytes >= kKiB)) {
    std::snprintf(buf, sizeof buf, "%.0f B", std::max(bytes, 0.0));
  } else if (bytes < kMiB) {
    std::snprintf(buf, sizeof buf, "%.1f KB", bytes / kKiB);
  } else if (bytes < kGiB) {
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / kMiB);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f GB", bytes / kGiB);
  }
  return buf;
}

std::string formatDuration(double seconds) {
  long s = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
  char buf[48];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

std::string formatTerminalView(const TerminalViewState& s, int columns, int* barWidth) {
  if (s.status.empty()) return "";
  std::string figures = s.status;
  if (s.filesTotal > 0) {
    figures += "  " + std::to_string(s.filesDone) + "/" + std::to_string(s.filesTotal) + " files";
    figures += "  " + formatBytes(s.bytesDone) + "/" + formatBytes(s.bytesTotal);
    if (s.bytesPerSecond && s.filesDone < s.filesTotal) {
      figures += "  " + formatBytes(*s.bytesPerSecond) + "/s";
      if (*s.bytesPerSecond > 0 && s.bytesDone < s.bytesTotal)
        figures += "  " + formatDuration((s.bytesTotal - s.bytesDone) / *s.bytesPerSecond) + " left";
    }
  }
  int widest = barWidth ? std::min(*barWidth, kBarWidth) : kBarWidth;
  int width = s.hasBar ? widest : 0;
  std::string tip = s.tip.empty() ? "" : "  | " + s.tip;
  auto withBar = [&] { return width >= kNarrowestBar ? bar(s.percent, width) + " " + figures : figures; };
  std::string line = withBar() + tip;
  if (columns > 0 && terminalColumns(line) > columns) {
    // Too wide: the tip goes first, then the bar narrows and goes, and what
    // still does not fit is cut off at the end.
    int room = columns - terminalColumns(figures) - 3;  // the brackets and a blank
    width = std::min(width, room);
    line = fitToColumns(withBar(), columns);
  }
  if (barWidth && s.hasBar) *barWidth = width >= kNarrowestBar ? width : 0;
  return line;
}

TerminalView::TerminalView(Engine& engine, Launcher& launcher, std::ostream& out, TerminalViewOptions options)
    : engine_(engine), launcher_(launcher), options_(std::move(options)), line_(out, options_.line) {
  ticker_ = engine_.scheduler().addFrameTicker([this](double now) { onFrame(now); });
}

TerminalView::~TerminalView() { engine_.scheduler().removeFrameTicker(ticker_); }

TerminalViewState TerminalView::read(double now, std::string& state) {
  TerminalViewState s;
  auto controller = launcher_.registered("update");
  if (!controller || !controller->us()) return s;
  const UpdateScene& scene = *controller->us();
  LoadingScreenState screen = scene.screenState();
  s.status = screen.status;
  s.hasBar = screen.hasBar;
  s.percent = screen.percent;
  s.tip = screen.tip;
  DownloadProgress progress = launcher_.updater().progress();
  s.filesTotal = progress.filesTotal;
  s.filesDone = progress.filesDone;
  s.bytesTotal = progress.bytesTotal;
  s.bytesDone = progress.bytesDone;
  // Measured from the moment files are queued.
  if (progress.filesTotal > 0) {
    speed_.sample(now, progress.bytesDone);
    s.bytesPerSecond = speed_.bytesPerSecond();
  }
  state = stateOf(scene, progress);
  return s;
}

void TerminalView::onFrame(double now) {
  if (done_) return;
  auto controller = launcher_.registered("update");
  if (controller && controller->inited()) {
    // The hand-over has begun: show the last state once and leave the
    // terminal to the game.
    return flush();
  }
  if (options_.line.redraw && options_.paused && options_.paused()) return line_.clear();
  std::string state;
  TerminalViewState shown = read(now, state);
  int columns = line_.width();
  if (columns != columns_) barWidth_ = kBarWidth;  // a resized terminal starts again with the whole bar
  columns_ = columns;
  line_.offer(now, formatTerminalView(shown, columns, &barWidth_), state);
}

void TerminalView::flush() {
  if (done_) return;
  done_ = true;
  std::string state;
  line_.finish(formatTerminalView(read(engine_.platform().clock.now(), state), line_.width(), &barWidth_));
}

void TerminalView::interrupt() { line_.clear(); }

}  // namespace preflight
