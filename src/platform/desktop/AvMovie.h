#pragma once
// One movie file read with libavformat and libavcodec: its best video stream,
// taken frame by frame up to a playing time. Engine thread only.
//
// In Pictures mode frames are decoded and the last one due becomes the
// picture, converted to RGBA with libswscale (frames that fall due together
// are decoded but only the last is converted). In TimeOnly mode the packets
// are only read, not decoded: the movie keeps time, for headless runs that
// show nothing.
//
// Damaged packets are skipped; a file that cannot be opened, has no video
// stream, or whose codec is missing is refused by open().
#include <memory>
#include <string>

#include "engine/Texture.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace preflight {

class AvMovie {
 public:
  enum class Mode { Pictures, TimeOnly };
  enum class Step { Playing, Ended };

  // Null with a one-line reason in `error`.
  static std::unique_ptr<AvMovie> open(const std::string& path, Mode mode, std::string& error);
  ~AvMovie();
  AvMovie(const AvMovie&) = delete;
  AvMovie& operator=(const AvMovie&) = delete;

  // Takes every frame due at `seconds` from the start of the movie (times
  // only grow). Ended once no frame is left and the last one's time is over.
  Step advanceTo(double seconds);
  // The last frame taken, as a texture; null before the first and in
  // TimeOnly mode. A new texture for each new frame.
  std::shared_ptr<Texture> picture() const { return picture_; }
  // The stream's frame size in pixels.
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  explicit AvMovie(std::string path) : path_(std::move(path)) {}
  // The next frame (or, TimeOnly, packet) into pendingTime_; false at the end.
  bool fetch();
  bool fetchDecoded();
  bool fetchPacket();
  double seconds(long long ts) const;
  // Notes the packet in packet_ towards the end time; its time from the start.
  double notePacket();
  void convertShown();

  std::string path_;
  Mode mode_ = Mode::Pictures;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* pending_ = nullptr;
  AVFrame* shown_ = nullptr;
  SwsContext* sws_ = nullptr;
  int stream_ = -1;
  int width_ = 0;
  int height_ = 0;
  double timeBase_ = 0;
  long long startTs_ = 0;
  double frameSeconds_ = 1.0 / 30;
  bool havePending_ = false;
  double pendingTime_ = 0;
  double lastTime_ = 0;
  double lastPacket_ = 0;
  // When the last frame's time is over. Packets count too: a decoder may keep
  // a trailing frame to itself (an uncoded repeat), but the movie lasts as
  // long as its stream says.
  double end_ = 0;
  bool flushed_ = false;
  bool finished_ = false;
  bool shownDirty_ = false;
  std::shared_ptr<Texture> picture_;
};

}  // namespace preflight
