#include "TerminalView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Engine.h"
#include "launch/Launcher.h"
#include "launch/UpdateApp.h"
#include "scene/UpdateScene.h"
#include "updater/Updater.h"

namespace preflight {
namespace {

constexpr int kBarWidth = 24;

std::string bar(double percent) {
  int filled = static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) / 100 * kBarWidth));
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "]";
}

}  // namespace

std::string formatTerminalView(const TerminalViewState& s) {
  if (s.status.empty()) return "";
  std::string line;
  if (s.hasBar) line += bar(s.percent) + " ";
  line += s.status;
  if (s.filesTotal > 0)
    line += "  " + std::to_string(s.filesDone) + "/" + std::to_string(s.filesTotal) + " files";
  if (!s.tip.empty()) line += "  | " + s.tip;
  return line;
}

TerminalView::TerminalView(Engine& engine, Launcher& launcher, std::ostream& out, double minInterval)
    : engine_(engine), launcher_(launcher), out_(out), minInterval_(minInterval) {
  ticker_ = engine_.scheduler().addFrameTicker([this](double now) { onFrame(now); });
}

TerminalView::~TerminalView() { engine_.scheduler().removeFrameTicker(ticker_); }

TerminalViewState TerminalView::read() const {
  TerminalViewState s;
  auto controller = launcher_.registered("update");
  if (!controller || !controller->us()) return s;
  LoadingScreenState screen = controller->us()->screenState();
  s.status = screen.status;
  s.hasBar = screen.hasBar;
  s.percent = screen.percent;
  s.tip = screen.tip;
  DownloadProgress progress = launcher_.updater().progress();
  s.filesTotal = progress.filesTotal;
  s.filesDone = progress.filesDone;
  return s;
}

void TerminalView::onFrame(double now) {
  if (done_) return;
  auto controller = launcher_.registered("update");
  if (controller && controller->inited()) {
    // The hand-over has begun: show the last state once and leave the
    // terminal to the game.
    flush();
    done_ = true;
    return;
  }
  TerminalViewState state = read();
  // The full bar always gets its line, before the game takes over the terminal.
  bool full = state.hasBar && state.percent >= 100;
  if (now - lastPrint_ < minInterval_ && !full) return;
  std::string line = formatTerminalView(state);
  if (line.empty() || line == last_) return;
  last_ = line;
  lastPrint_ = now;
  out_ << line << std::endl;
}

void TerminalView::flush() {
  if (done_) return;
  std::string line = formatTerminalView(read());
  if (line.empty() || line == last_) return;
  last_ = line;
  out_ << line << std::endl;
}

}  // namespace preflight
