/*
 * Wires the parts to one error sink and turns the loop that run and runUntil share, which differ
 * only in the limit they pass. stopped() is asked again after each phase, so the later phases of a
 * turn are skipped once the director has ended or the script has exited.
 */
#include "engine/Engine.h"

#include <algorithm>

#include "engine/render/HeadlessRenderer.h"

namespace preflight {

Engine::Engine(Platform& platform)
    : platform_(platform),
      scheduler_(platform.clock),
      director_(scheduler_, events_),
      textures_(platform.fs),
      spriteFrames_(platform.fs, textures_),
      renderer_(std::make_unique<HeadlessRenderer>()),
      nextFrame_(-Scheduler::kNever) {
  ErrorSink sink = [this](const std::string& e) { reportError(e); };
  scheduler_.setErrorSink(sink);
  events_.setErrorSink(sink);
}

Engine::~Engine() = default;

void Engine::setRenderer(std::unique_ptr<Renderer> renderer) {
  if (renderer) renderer_ = std::move(renderer);
}

void Engine::reportError(const std::string& error) { platform_.script.reportError(error); }

bool Engine::stopped() const { return director_.hasEnded() || platform_.script.exited(); }

void Engine::run() { loop(Scheduler::kNever); }

void Engine::runUntil(double t) { loop(t); }

void Engine::loop(double limit) {
  const ErrorSink& sink = scheduler_.errorSink();
  while (!stopped()) {
    runGuarded(sink, [&] { renderer_->pollInput(*this); });
    if (stopped()) break;
    runGuarded(sink, [&] { platform_.http.pump(); });
    if (stopped()) break;
    scheduler_.runDue();
    if (stopped()) break;
    double now = platform_.clock.now();
    if (now >= nextFrame_) {
      scheduler_.tickFrame();
      runGuarded(sink, [&] { renderer_->drawFrame(director_); });
      ++frames_;
      // Keep the cadence of the frames; after a stall, start afresh from now.
      double interval = director_.animationInterval();
      // With an interval of 0.05 and a frame due at 1.00, drawing at 1.02 puts the next at 1.05;
      // drawing at 1.30 puts it at 1.35, and the missed frames are not made up.
      nextFrame_ = (nextFrame_ + interval > now) ? nextFrame_ + interval : now + interval;
      if (stopped()) break;
    }
    // Tested after the turn's work, so that what is due at the limit still runs.
    if (now >= limit) break;
    platform_.http.waitUntil(std::min({nextFrame_, scheduler_.nextDue(), limit}));
  }
}

}  // namespace preflight
