#pragma once
// Writes an MPEG-4 Visual movie in an .mp4 container from RGBA frames, with
// libavformat, libavcodec and libswscale. Encoding is single-threaded at a
// fixed quantiser with the bit-exact flags set, so the same frames give the
// same bytes with the same libav build. The movie is written under a
// temporary name and moved into place by finish(), so a failed run leaves no
// half-written file behind. Errors throw std::runtime_error.
#include <filesystem>
#include <memory>

#include "Canvas.h"

namespace preflight::examples {

class MovieWriter {
 public:
  // `quantiser` is the MPEG-4 qscale, 2 (best) to 31 (smallest).
  MovieWriter(std::filesystem::path path, int width, int height, int fps, int quantiser);
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // A frame of exactly width x height; its alpha is ignored.
  void add(const Canvas& frame);
  // Flushes the encoder, writes the trailer and renames the file into place.
  void finish();

 private:
  struct Av;
  std::filesystem::path path_;
  std::filesystem::path partial_;
  std::unique_ptr<Av> av_;
  long long next_ = 0;
  bool done_ = false;
};

}  // namespace preflight::examples
