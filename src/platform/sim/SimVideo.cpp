/*
 * Each player shares one Shared block with the players_ list, so its record outlives it. Calls on
 * the player write to the record, and emit sends states the other way, through the sink stored in
 * the block. Destroying the player clears that sink, which is how emit knows to return false.
 */
#include "platform/sim/SimVideo.h"

namespace preflight::sim {

class SimVideo::SimPlayer : public VideoBackend::Player {
 public:
  explicit SimPlayer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~SimPlayer() override {
    shared_->record.destroyed = true;
    shared_->sink = nullptr;
  }
  void setFileName(const std::string& path) override { shared_->record.files.push_back(path); }
  void setKeepAspectRatio(bool keep) override { shared_->record.keepAspect = keep; }
  void setFullScreen(bool full) override { shared_->record.fullScreen = full; }
  void setBounds(Rect bounds) override { shared_->record.bounds = bounds; }
  void play() override { ++shared_->record.plays; }
  void stop() override { ++shared_->record.stops; }

 private:
  std::shared_ptr<Shared> shared_;
};

std::unique_ptr<VideoBackend::Player> SimVideo::createPlayer(StateSink sink) {
  auto shared = std::make_shared<Shared>();
  shared->sink = std::move(sink);
  // The list takes its own reference before the player takes over this one; its position is the
  // index that emit and player() use.
  players_.push_back(shared);
  return std::make_unique<SimPlayer>(std::move(shared));
}

bool SimVideo::emit(std::size_t index, VideoState state) {
  if (index >= players_.size()) return false;
  // A copy: the sink may destroy the player, which clears the stored one.
  auto shared = players_[index];
  StateSink sink = shared->sink;
  if (!sink) return false;
  sink(state);
  return true;
}

}  // namespace preflight::sim
