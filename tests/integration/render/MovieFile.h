/*
 * Encodes each colour as one MPEG-4 frame and muxes the packets into an MP4 file: an RGBA buffer
 * is filled, converted to YUV 4:2:0, encoded, and drained into the container. After the first
 * allocation, checked failures only clear ok, which skips later work but still reaches the cleanup
 * at the end.
 */
#pragma once
// Writes small MPEG-4 movies of solid-colour frames for the video tests.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace preflight::test {

// One frame per colour at `fps`; false when libav cannot write it.
inline bool writeMovie(const std::string& path, const std::vector<Color3B>& frames, int fps = 10, int w = 64,
                       int h = 48) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "mp4", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = w;
  c->height = h;
  // One tick per frame, so a frame's index is its timestamp: at 10 fps, frame 7 shows at 0.7 s.
  c->time_base = {1, fps};
  c->framerate = {fps, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 5;
  c->max_b_frames = 0;
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = FF_QP2LAMBDA * 2;
  // Has to be set before avcodec_open2, which is when the encoder decides where its headers go.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
  st->time_base = c->time_base;
  ok =
      ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;

  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  frame->format = c->pix_fmt;
  frame->width = w;
  frame->height = h;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  auto drain = [&] {
    while (avcodec_receive_packet(c, pkt) == 0) {
      // avformat_write_header may replace the stream's time base, so packet times are converted
      // from the encoder's; with 1/10240, tick 7 would become 7168.
      av_packet_rescale_ts(pkt, c->time_base, st->time_base);
      pkt->stream_index = st->index;
      ok = ok && av_interleaved_write_frame(oc, pkt) >= 0;
    }
  };
  std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; ok && i < frames.size(); ++i) {
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
      rgba[p] = frames[i].r;
      rgba[p + 1] = frames[i].g;
      rgba[p + 2] = frames[i].b;
      rgba[p + 3] = 255;
    }
    const uint8_t* src[1] = {rgba.data()};
    int stride[1] = {w * 4};
    // The encoder may still hold a reference to the last frame's buffer; this gives the frame its
    // own copy before it is overwritten.
    ok = av_frame_make_writable(frame) >= 0;
    sws_scale(sws, src, stride, 0, h, frame->data, frame->linesize);
    frame->pts = static_cast<int64_t>(i);
    ok = ok && avcodec_send_frame(c, frame) >= 0;
    drain();
  }
  if (ok) {
    // A null frame flushes the encoder; its remaining packets must be written before the trailer.
    avcodec_send_frame(c, nullptr);
    drain();
    ok = av_write_trailer(oc) >= 0;
  }
  sws_freeContext(sws);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

}  // namespace preflight::test
