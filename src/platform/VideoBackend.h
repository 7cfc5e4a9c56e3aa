#pragma once
// The video port: the platform's native movie player, as the engine's video
// widget (engine/VideoPlayer.h) drives it. Engine thread only.
//
// A backend reports states through the sink it was given, on the engine
// thread and never from inside a call of the player's own operations, so a
// state sink may act on the scene at once.
#include <functional>
#include <memory>
#include <string>

#include "platform/Geometry.h"

namespace preflight {

// The engine's texture; a backend that decodes pictures itself hands them over
// as textures, and only such a backend needs the engine's definition.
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

}  // namespace preflight
