#pragma once
// The video widget: a node that plays a movie file through the platform's
// native player. Engine thread only.
//
// The platform offers a player when Platform::video is non-null; the widget is
// a thin front over one VideoBackend::Player. States arrive from the backend,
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

namespace preflight {

class FileSystem;
class Texture;

// What a native player reports. Failed stands for every other outcome the
// player may have (a file it cannot open or decode).
enum class VideoState { Playing, Paused, Stopped, Completed, Failed };

const char* videoStateName(VideoState state);

class VideoBackend {
 public:
  using StateSink = std::function<void(VideoState)>;

  class Player {
   public:
    // Stops playback; the sink is not called after this.
    virtual ~Player() = default;
    // A full path, or the name as given when the search order does not find it
    // (the player then reports Failed).
    virtual void setFileName(const std::string& path) = 0;
    virtual void setKeepAspectRatio(bool keep) = 0;
    virtual void setFullScreen(bool full) = 0;
    // Where the widget lies, in design units of the root (used when not full screen).
    virtual void setBounds(Rect bounds) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    // The picture to show now, for renderers that draw the video themselves;
    // null when the player draws on its own (a native view) or has none yet.
    virtual std::shared_ptr<Texture> picture() const { return nullptr; }
  };

  virtual ~VideoBackend() = default;
  // A hint that a video is about to be played: a backend with costly set-up
  // may begin it now, so the first player starts on time. Never required.
  virtual void prepare() {}
  // A new native player that reports its states through sink.
  virtual std::unique_ptr<Player> createPlayer(StateSink sink) = 0;
};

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
