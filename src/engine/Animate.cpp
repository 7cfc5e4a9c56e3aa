/*
 * Shows sprite frames on the run's node one after another, each step setting the timer for the
 * next. Times are added up from the start time, not read when a timer fires, so done gets the
 * exact end.
 */
#include "engine/Action.h"
#include "engine/ActionRun.h"
#include "engine/Sprite.h"

namespace preflight {
namespace {

class Animate : public Action {
 public:
  Animate(std::vector<std::shared_ptr<SpriteFrame>> frames, double secondsPerFrame)
      : frames_(std::move(frames)), spf_(secondsPerFrame > 0 ? secondsPerFrame : 0) {
    // Null frames take no time of their own and never reach setSpriteFrame.
    std::erase(frames_, nullptr);
  }
  void start(ActionRun& run, double t, Done done) const override { show(run, 0, t, std::move(done)); }

 private:
  // Frame i shows from t0 + i * spf; one timer at a time, chained exactly.
  void show(ActionRun& run, std::size_t i, double t, Done done) const {
    // The last frame gets its full time too: three frames of 0.5 from t = 2 call done(3.5).
    if (i == frames_.size()) return done(t);
    if (auto* sprite = dynamic_cast<Sprite*>(run.node())) sprite->setSpriteFrame(frames_[i]);
    double next = t + spf_;
    // Without an interval all frames are set within this call and the last one stays.
    if (spf_ <= 0) return show(run, i + 1, t, std::move(done));
    run.at(next, [this, &run, i, next, done = std::move(done)] { show(run, i + 1, next, done); });
  }
  std::vector<std::shared_ptr<SpriteFrame>> frames_;
  double spf_;
};

}  // namespace

namespace actions {
ActionPtr animate(std::vector<std::shared_ptr<SpriteFrame>> frames, double secondsPerFrame) {
  return std::make_shared<Animate>(std::move(frames), secondsPerFrame);
}
}  // namespace actions

}  // namespace preflight
