/*
 * Plays the video stream of a movie file through FFmpeg, driven by the caller's time. open() sets
 * up the demuxer and, in Pictures mode, a decoder; advanceTo(t) then pulls frames through fetch()
 * until one lies after t, and turns the latest due one into an RGBA texture. Outside Pictures mode
 * nothing is decoded: packet times alone tell when the movie ends. One frame of look-ahead waits
 * in pending_ between calls, and since nothing here seeks, an earlier t leaves the shown frame as
 * it is.
 */
#include "platform/desktop/AvMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "engine/Image.h"

namespace preflight {
namespace {

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

}  // namespace

std::unique_ptr<AvMovie> AvMovie::open(const std::string& path, Mode mode, std::string& error) {
  // Owns the half-built movie, so every early return below frees what was opened so far; the
  // FFmpeg free calls in the destructor accept null.
  std::unique_ptr<AvMovie> m(new AvMovie(path));
  m->mode_ = mode;
  int r = avformat_open_input(&m->format_, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    error = "cannot open \"" + path + "\": " + avError(r);
    return nullptr;
  }
  if ((r = avformat_find_stream_info(m->format_, nullptr)) < 0) {
    error = "\"" + path + "\" is not a movie: " + avError(r);
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  m->stream_ = av_find_best_stream(m->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (m->stream_ < 0 || !codec) {
    error = "\"" + path + "\" has no video stream that can be decoded";
    return nullptr;
  }
  AVStream* st = m->format_->streams[m->stream_];
  m->width_ = st->codecpar->width;
  m->height_ = st->codecpar->height;
  if (m->width_ <= 0 || m->height_ <= 0 || m->width_ > kMaxImageSide || m->height_ > kMaxImageSide) {
    error = "\"" + path + "\": frame size " + std::to_string(m->width_) + "x" + std::to_string(m->height_) +
            " refused";
    return nullptr;
  }
  m->timeBase_ = av_q2d(st->time_base);
  m->startTs_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  AVRational rate = av_guess_frame_rate(m->format_, st, nullptr);
  // The inverse of the rate: 25 frames a second gives 0.04 s. An unknown rate leaves frameSeconds_
  // as it was.
  if (rate.num > 0 && rate.den > 0) m->frameSeconds_ = av_q2d(av_inv_q(rate));
  m->packet_ = av_packet_alloc();
  m->pending_ = av_frame_alloc();
  m->shown_ = av_frame_alloc();
  if (!m->packet_ || !m->pending_ || !m->shown_) {
    error = "out of memory";
    return nullptr;
  }
  if (mode == Mode::Pictures) {
    m->codec_ = avcodec_alloc_context3(codec);
    if (!m->codec_ || avcodec_parameters_to_context(m->codec_, st->codecpar) < 0) {
      error = "\"" + path + "\": cannot set up the decoder";
      return nullptr;
    }
    // Decoding stays on the calling thread: frames come out in step with the calls.
    m->codec_->thread_count = 1;
    if ((r = avcodec_open2(m->codec_, codec, nullptr)) < 0) {
      error = "\"" + path + "\": cannot open the decoder: " + avError(r);
      return nullptr;
    }
  }
  return m;
}

AvMovie::~AvMovie() {
  sws_freeContext(sws_);
  av_frame_free(&shown_);
  av_frame_free(&pending_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

// With a time base of 1/90000 and a start of 3000, ts 93000 gives (93000 - 3000) / 90000 = 1.0 s.
double AvMovie::seconds(long long ts) const { return static_cast<double>(ts - startTs_) * timeBase_; }

// Times the packet by its pts, else its dts, else one frame after the packet before, and moves
// end_ out to cover it. Packets arrive in decoding order, so a later one may end earlier; the max
// keeps end_ from shrinking.
double AvMovie::notePacket() {
  long long ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
  double at = ts == AV_NOPTS_VALUE ? lastPacket_ + frameSeconds_ : seconds(ts);
  lastPacket_ = at;
  double lasts = packet_->duration > 0 ? static_cast<double>(packet_->duration) * timeBase_ : frameSeconds_;
  end_ = std::max(end_, at + lasts);
  return at;
}

// With frames 0.04 s apart from 0 and t = 0.1, those at 0, 0.04 and 0.08 come due in turn, the one
// at 0.12 stays pending, and only the one at 0.08 is converted.
AvMovie::Step AvMovie::advanceTo(double t) {
  for (;;) {
    if (havePending_) {
      if (pendingTime_ > t) break;
      havePending_ = false;
      end_ = std::max(end_, pendingTime_ + frameSeconds_);
      if (mode_ == Mode::Pictures) {
        // av_frame_move_ref expects an empty target; without the unref the old frame's buffers
        // would leak.
        av_frame_unref(shown_);
        av_frame_move_ref(shown_, pending_);
        shownDirty_ = true;
      }
      continue;
    }
    if (finished_ || !fetch()) {
      finished_ = true;
      break;
    }
  }
  convertShown();
  // Running out of frames is not yet the end: the last one stays up until t reaches end_.
  return finished_ && !havePending_ && t >= end_ ? Step::Ended : Step::Playing;
}

bool AvMovie::fetch() {
  if (!(mode_ == Mode::Pictures ? fetchDecoded() : fetchPacket())) return false;
  havePending_ = true;
  return true;
}

bool AvMovie::fetchDecoded() {
  for (;;) {
    int r = avcodec_receive_frame(codec_, pending_);
    if (r == 0) {
      long long ts = pending_->best_effort_timestamp;
      pendingTime_ = ts == AV_NOPTS_VALUE ? lastTime_ + frameSeconds_ : seconds(ts);
      lastTime_ = pendingTime_;
      return true;
    }
    // EAGAIN asks for more input, which cannot follow once the decoder has been flushed.
    if (r != AVERROR(EAGAIN) || flushed_) return false;  // the end, or a decoder that gave up
    r = av_read_frame(format_, packet_);
    if (r < 0) {
      // End of file (or a read error, which ends the movie the same way):
      // drain the frames the decoder still holds.
      avcodec_send_packet(codec_, nullptr);
      flushed_ = true;
      continue;
    }
    // A damaged packet is dropped; the decoder picks up at the next one.
    if (packet_->stream_index == stream_) {
      notePacket();
      avcodec_send_packet(codec_, packet_);
    }
    av_packet_unref(packet_);
  }
}

bool AvMovie::fetchPacket() {
  while (av_read_frame(format_, packet_) >= 0) {
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_);
      continue;
    }
    pendingTime_ = notePacket();
    lastTime_ = pendingTime_;
    av_packet_unref(packet_);
    return true;
  }
  return false;
}

void AvMovie::convertShown() {
  if (!shownDirty_) return;
  shownDirty_ = false;
  const int w = shown_->width, h = shown_->height;
  // A stream may change its frame size midway, so the limits from open() are tested again before
  // the buffer is sized. On return the earlier picture stays.
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return;
  // Reuses the scaler while size and pixel format stay the same, and replaces it otherwise.
  sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(shown_->format), w, h, AV_PIX_FMT_RGBA,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return;
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(img.rgba.data()), nullptr, nullptr, nullptr};
  int dstStride[4] = {w * 4, 0, 0, 0};
  if (sws_scale(sws_, shown_->data, shown_->linesize, 0, h, dst, dstStride) != h) return;
  picture_ = std::make_shared<Texture>(path_, path_, std::move(img));
}

}  // namespace preflight
