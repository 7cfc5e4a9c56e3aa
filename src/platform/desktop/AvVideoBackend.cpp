/*
 * Each player and the backend meet in a State: the player owns it, while the backend's list and
 * the timers hold weak pointers. play() opens the movie through start(), and from then on the
 * frame ticker advances it in tick() and copies out its picture. Reports from start(), stop() and
 * tick() go through queue() into a deque that a zero-delay timer empties in deliver(). A non-null
 * movie is what marks a State as playing.
 */
#include "platform/desktop/AvVideoBackend.h"

extern "C" {
#include <libavutil/log.h>
}

#include <deque>

#include "engine/Scheduler.h"
#include "platform/Log.h"

namespace preflight {

struct AvVideoBackend::State {
  StateSink sink;  // cleared when the player goes
  std::string path;
  std::unique_ptr<AvMovie> movie;
  double startedAt = 0;
  std::deque<VideoState> reports;
  bool deliveryPending = false;
  std::shared_ptr<Texture> picture;
};

class AvVideoBackend::AvPlayer : public VideoBackend::Player {
 public:
  AvPlayer(AvVideoBackend& backend, std::shared_ptr<State> state)
      : backend_(backend), state_(std::move(state)) {}
  ~AvPlayer() override {
    // The State can outlive the player, as deliver() may hold it while the sink destroys the
    // player; the null sink makes that loop drop the remaining reports.
    state_->sink = nullptr;
    state_->movie.reset();
  }
  void setFileName(const std::string& path) override { state_->path = path; }
  void setKeepAspectRatio(bool) override {}
  void setFullScreen(bool) override {}
  void setBounds(Rect) override {}
  void play() override { backend_.start(state_); }
  void stop() override {
    // After Completed or Failed the movie is already null, so a late stop() reports nothing.
    if (!state_->movie) return;
    state_->movie.reset();
    backend_.queue(state_, VideoState::Stopped);
  }
  std::shared_ptr<Texture> picture() const override { return state_->picture; }

 private:
  AvVideoBackend& backend_;
  std::shared_ptr<State> state_;
};

AvVideoBackend::AvVideoBackend(AvMovie::Mode mode)
    : mode_(mode), self_(std::make_shared<AvVideoBackend*>(this)) {
  // libav would write its own lines to stderr, past the process's log sink
  // (which shipped builds silence); what matters comes back as our log line.
  av_log_set_level(AV_LOG_QUIET);
}

// A timer or ticker callback running right now may hold its own lock on self_, so expiry alone
// would not stop it; the null pointer does.
AvVideoBackend::~AvVideoBackend() { *self_ = nullptr; }

void AvVideoBackend::attach(Scheduler& scheduler) {
  if (scheduler_) return;
  scheduler_ = &scheduler;
  std::weak_ptr<AvVideoBackend*> weak = self_;
  scheduler.addFrameTicker([weak](double now) {
    if (auto self = weak.lock(); self && *self) (*self)->tick(now);
  });
}

std::unique_ptr<VideoBackend::Player> AvVideoBackend::createPlayer(StateSink sink) {
  auto state = std::make_shared<State>();
  state->sink = std::move(sink);
  std::erase_if(players_, [](const std::weak_ptr<State>& p) { return p.expired(); });
  players_.push_back(state);
  return std::make_unique<AvPlayer>(*this, std::move(state));
}

std::size_t AvVideoBackend::playing() const {
  std::size_t n = 0;
  for (auto& p : players_)
    if (auto s = p.lock(); s && s->movie) ++n;
  return n;
}

void AvVideoBackend::start(const std::shared_ptr<State>& state) {
  if (!scheduler_) {
    log::print("AvVideoBackend: not attached to an engine; the video does not play");
    return;
  }
  // A restart closes the old movie without a Stopped report. The picture is cleared by hand
  // because tick() replaces it only with a non-null one.
  state->movie.reset();
  state->picture = nullptr;
  std::string error;
  state->movie = AvMovie::open(state->path, mode_, error);
  if (!state->movie) {
    log::print("AvVideoBackend: " + error);
    queue(state, VideoState::Failed);
    return;
  }
  // Movie time counts from here: with startedAt 12.0, a tick at 12.5 asks the movie for 0.5
  // seconds.
  state->startedAt = scheduler_->now();
  queue(state, VideoState::Playing);
}

void AvVideoBackend::queue(const std::shared_ptr<State>& state, VideoState report) {
  state->reports.push_back(report);
  // One timer serves all reports waiting: stop() and then play() before it fires give Stopped and
  // Playing, in that order, from a single delivery.
  if (state->deliveryPending || !scheduler_) return;
  state->deliveryPending = true;
  std::weak_ptr<AvVideoBackend*> weak = self_;
  std::weak_ptr<State> target = state;
  scheduler_->scheduleAfter(0, [weak, target] {
    auto self = weak.lock();
    auto s = target.lock();
    if (self && *self && s) (*self)->deliver(s);
  });
}

void AvVideoBackend::deliver(const std::shared_ptr<State>& state) {
  // Cleared before any sink runs, so a report queued by a sink schedules a timer again. The loop
  // below usually delivers that report first, and the timer then finds an empty deque.
  state->deliveryPending = false;
  while (!state->reports.empty()) {
    VideoState report = state->reports.front();
    state->reports.pop_front();
    // A copy: the sink may destroy the player, which clears the stored one.
    StateSink sink = state->sink;
    if (!sink) {
      state->reports.clear();
      return;
    }
    sink(report);
  }
}

void AvVideoBackend::tick(double now) {
  // A snapshot: reports are not delivered from here, but a player may go at
  // any time and its state must stay valid while we look at it.
  std::vector<std::shared_ptr<State>> live;
  for (auto& p : players_)
    if (auto s = p.lock(); s && s->movie && s->sink) live.push_back(std::move(s));
  for (auto& s : live) {
    AvMovie::Step step = s->movie->advanceTo(now - s->startedAt);
    // Taken before the movie can be reset below, so the last frame stays visible after the end.
    if (auto pic = s->movie->picture()) s->picture = std::move(pic);
    if (step == AvMovie::Step::Ended) {
      // Without a movie the next tick skips this State, so Completed is queued once per play().
      s->movie.reset();
      queue(s, VideoState::Completed);
    }
  }
}

}  // namespace preflight
