/*
 * Turns canvases into an .mp4 through FFmpeg: each frame is converted from RGBA to YUV 4:2:0,
 * encoded, and its packets are muxed into a partial file. The constructor opens everything and
 * writes the header, add() runs once per frame in display order, and finish() flushes and renames.
 * A non-null av_ means the movie is still open; finish() resets it, after which add() and finish()
 * throw.
 */
#include "MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace preflight::examples {

// Owns the FFmpeg handles. They start null and the free functions accept null, so a set left half
// built by a throwing constructor is released too. The output is closed before the format context
// that holds its pointer is freed.
struct MovieWriter::Av {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  ~Av() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

namespace {

// FFmpeg returns negative codes for errors; zero and positive values count as success.
void check(int rc, const std::string& what) {
  if (rc >= 0) return;
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, reason, sizeof reason);
  throw std::runtime_error(std::string("movie: ") + what + ": " + reason);
}

}  // namespace

MovieWriter::MovieWriter(std::filesystem::path path, int width, int height, int fps, int quantiser)
    : path_(std::move(path)), partial_(path_.string() + ".part"), av_(std::make_unique<Av>()) {
  std::filesystem::create_directories(path_.parent_path());
  check(avformat_alloc_output_context2(&av_->format, nullptr, "mp4", partial_.c_str()), "mp4 muxer");
  // No encoder version string or creation time in the file: the bytes depend
  // on the frames alone.
  av_->format->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!encoder) throw std::runtime_error("movie: this libavcodec has no MPEG-4 encoder");
  av_->stream = avformat_new_stream(av_->format, nullptr);
  av_->codec = avcodec_alloc_context3(encoder);
  if (!av_->stream || !av_->codec) throw std::runtime_error("movie: out of memory");
  AVCodecContext* c = av_->codec;
  c->width = width;
  c->height = height;
  // One tick is one frame, so add() can use a plain frame counter as the time stamp.
  c->time_base = {1, fps};
  c->framerate = {fps, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 2 * fps;  // few key frames: the movie is short and never seeks
  c->max_b_frames = 0;
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  // The encoder expects lambda units, not the quantiser itself: 6 becomes 6 * 118 = 708.
  c->global_quality = FF_QP2LAMBDA * quantiser;
  // Such containers keep the codec headers in the file header instead of in the packets. The flag
  // must be set before avcodec_open2, which then fills the extradata that the next call copies to
  // the stream.
  if (av_->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(c, encoder, nullptr), "open the encoder");
  check(avcodec_parameters_from_context(av_->stream->codecpar, c), "stream parameters");
  // Only a request: avformat_write_header may choose another time base, which is why drain()
  // rescales.
  av_->stream->time_base = c->time_base;
  check(avio_open(&av_->format->pb, partial_.c_str(), AVIO_FLAG_WRITE), "open " + partial_.string());
  check(avformat_write_header(av_->format, nullptr), "write the header");

  av_->frame = av_frame_alloc();
  av_->packet = av_packet_alloc();
  if (!av_->frame || !av_->packet) throw std::runtime_error("movie: out of memory");
  av_->frame->format = c->pix_fmt;
  av_->frame->width = width;
  av_->frame->height = height;
  check(av_frame_get_buffer(av_->frame, 0), "frame buffer");
  av_->sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (!av_->sws) throw std::runtime_error("movie: no RGBA to YUV conversion");
}

MovieWriter::~MovieWriter() {
  // Closes the partial file before it is removed. After a completed finish() this does nothing.
  av_.reset();
  if (!done_) {
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
  }
}

namespace {

// Moves every packet the encoder has ready into the file. EAGAIN means it wants another frame, EOF
// that a flush is complete. If the muxer chose 1/12800 for a 25 fps movie, time stamp 3 becomes
// 1536. The write takes over the packet's data and leaves it blank, so one packet serves the whole
// loop.
void drain(AVCodecContext* c, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
  for (;;) {
    int rc = avcodec_receive_packet(c, packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    check(rc, "encode");
    av_packet_rescale_ts(packet, c->time_base, stream->time_base);
    packet->stream_index = stream->index;
    check(av_interleaved_write_frame(format, packet), "write a packet");
  }
}

}  // namespace

void MovieWriter::add(const Canvas& frame) {
  if (!av_) throw std::logic_error("movie: add() after finish()");
  AVCodecContext* c = av_->codec;
  if (frame.width() != c->width || frame.height() != c->height)
    throw std::runtime_error("movie: frame of the wrong size");
  std::vector<std::uint8_t> rgba = frame.rgba8();
  const std::uint8_t* src[1] = {rgba.data()};
  int stride[1] = {c->width * 4};
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // a buffer of its own before sws_scale overwrites it.
  check(av_frame_make_writable(av_->frame), "frame buffer");
  sws_scale(av_->sws, src, stride, 0, c->height, av_->frame->data, av_->frame->linesize);
  av_->frame->pts = next_++;
  // A fixed quantiser is taken from each frame, not from the context.
  av_->frame->quality = c->global_quality;
  check(avcodec_send_frame(c, av_->frame), "encode");
  drain(c, av_->format, av_->stream, av_->packet);
}

void MovieWriter::finish() {
  if (!av_) throw std::logic_error("movie: finish() twice");
  // A null frame tells the encoder that no more input follows, so drain() can run to EOF.
  check(avcodec_send_frame(av_->codec, nullptr), "flush the encoder");
  drain(av_->codec, av_->format, av_->stream, av_->packet);
  check(av_write_trailer(av_->format), "write the trailer");
  // Closing flushes buffered output, so a late write error shows up here, before the rename. It
  // also nulls pb, which keeps ~Av from closing it again.
  check(avio_closep(&av_->format->pb), "close the file");
  av_.reset();
  std::filesystem::rename(partial_, path_);
  // Set last, so that if any step above throws, the destructor still removes the partial file.
  done_ = true;
}

}  // namespace preflight::examples
