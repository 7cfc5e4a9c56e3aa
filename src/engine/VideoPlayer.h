#pragma once
// The video widget: a node that plays a movie file through the platform's
// native player. Engine thread only.
//
// The platform offers a player when Platform::video is non-null; the widget is
// a thin front over one VideoBackend::Player (platform/VideoBackend.h). States arrive from the backend,
// on the engine thread and never from inside a call of the widget's own
// operations (play, stop, ...), so a state callback may freely act on the
// widget and the tree. The widget keeps the last state reported.
//
// Destroying the widget destroys its native player, which stops playback;
// nothing is reported after that.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Node.h"
#include "platform/Geometry.h"
#include "platform/VideoBackend.h"

namespace preflight {

class FileSystem;
class VideoPlayer : public Node {
 public:
  using StateCallback = std::function<void(VideoState)>;

  // The widget keeps references to both; they must outlive it.
  static std::shared_ptr<VideoPlayer> create(VideoBackend& backend, FileSystem& fs);
  VideoPlayer(VideoBackend& backend, FileSystem& fs);
  ~VideoPlayer() override;

  // A name looked up through the file search order when play() runs.
  void setFileName(std::string name) { fileName_ = std::move(name); }
  const std::string& fileName() const { return fileName_; }
  // On by default: the picture keeps its proportions inside the widget.
  void setKeepAspectRatioEnabled(bool on);
  bool isKeepAspectRatioEnabled() const { return keepAspect_; }
  // Off by default: the picture fills the whole screen instead of the widget.
  void setFullScreenEnabled(bool on);
  bool isFullScreenEnabled() const { return fullScreen_; }

  // Hands the file to the native player (again) and starts it.
  void play();
  void stop();

  // Replaces any earlier callback; called with every state the player reports.
  void setStateCallback(StateCallback callback) { callback_ = std::move(callback); }
  // The last state reported; nullopt before the first.
  std::optional<VideoState> state() const { return state_; }
  // The player's current picture (VideoBackend::Player::picture).
  std::shared_ptr<Texture> picture() const { return player_ ? player_->picture() : nullptr; }

  const char* kindName() const override { return "VideoPlayer"; }
  std::string describe() const override;

 private:
  void onState(VideoState state);

  FileSystem& fs_;
  std::unique_ptr<VideoBackend::Player> player_;
  std::string fileName_;
  bool keepAspect_ = true;
  bool fullScreen_ = false;
  std::optional<VideoState> state_;
  StateCallback callback_;
};

}  // namespace preflight
