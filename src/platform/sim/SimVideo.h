#pragma once
// A video backend that plays nothing: it records what each player was told and
// reports the states a test makes it emit. Engine thread only.
//
// Players are numbered from 0 in the order they were made; their records stay
// readable after the player is gone.
#include <memory>
#include <string>
#include <vector>

#include "platform/VideoBackend.h"

namespace preflight::sim {

struct SimVideoRecord {
  std::vector<std::string> files;  // every setFileName, in order
  int plays = 0;
  int stops = 0;
  bool keepAspect = true;
  bool fullScreen = false;
  Rect bounds;
  bool destroyed = false;
};

class SimVideo : public VideoBackend {
 public:
  void prepare() override { ++prepares_; }
  std::unique_ptr<Player> createPlayer(StateSink sink) override;

  // Calls of prepare().
  int prepares() const { return prepares_; }

  std::size_t playersMade() const { return players_.size(); }
  const SimVideoRecord& player(std::size_t index) const { return players_.at(index)->record; }
  // Reports a state from player `index` as its native player would, from the
  // main loop. False when that player is gone (nothing is reported).
  bool emit(std::size_t index, VideoState state);
  // The same for the player made last; false when none is alive.
  bool emitLast(VideoState state) { return !players_.empty() && emit(players_.size() - 1, state); }

 private:
  struct Shared {
    SimVideoRecord record;
    StateSink sink;
  };
  class SimPlayer;
  std::vector<std::shared_ptr<Shared>> players_;
  int prepares_ = 0;
};

}  // namespace preflight::sim
