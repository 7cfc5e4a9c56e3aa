/*
 * Takes one picture of the loading scene per run and keeps a line about the result. With a set
 * time a frame ticker watches the clock, without one handOver() is the trigger, and finish()
 * covers a run that ended before either. All three check taken_, which take() sets, so the first
 * to come wins.
 */
#include "LoadingScreenshot.h"

#include <cstdio>

#include "engine/Engine.h"
#include "engine/render/SoftwareRenderer.h"

namespace preflight {

LoadingScreenshot::LoadingScreenshot(Engine& engine, SoftwareRenderer& renderer, std::filesystem::path file,
                                     std::optional<double> atSeconds, double startTime)
    : engine_(engine), renderer_(renderer), file_(std::move(file)), atSeconds_(atSeconds) {
  if (!atSeconds_) return;
  // The callback holds this, so the destructor must remove it. With atSeconds 2.5 and startTime
  // 10, the first frame at 12.5 or later takes the picture.
  ticker_ = engine_.scheduler().addFrameTicker([this, startTime](double now) {
    if (taken_ || now - startTime < *atSeconds_) return;
    char when[64];
    std::snprintf(when, sizeof when, "at %.1f s", now - startTime);
    take(when);
  });
}

LoadingScreenshot::~LoadingScreenshot() {
  if (ticker_) engine_.scheduler().removeFrameTicker(ticker_);
}

void LoadingScreenshot::handOver() {
  if (!taken_ && !atSeconds_) take("as the launch handed over to the game");
}

void LoadingScreenshot::finish() {
  if (taken_) return;
  take(atSeconds_ ? "at the end of the run, which ended before that time"
                  : "at the end of the run, which ended before the hand-over to the game");
}

void LoadingScreenshot::take(const std::string& when) {
  // Set before the attempt, so a failed write is not tried again.
  taken_ = true;
  std::string error;
  // A closed window has taken the scene with it; its last frame is what is left.
  written_ = engine_.director().runningScene()
                 ? renderer_.writeScenePng(engine_.director(), file_.string(), error)
                 : renderer_.writePng(file_.string(), error);
  report_ = written_ ? "Screenshot of the loading screen " + when + ": " + file_.string()
                     : "cannot write the screenshot: " + error;
}

}  // namespace preflight
