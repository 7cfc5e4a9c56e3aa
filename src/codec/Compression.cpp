#include "codec/Compression.h"

#include <zlib.h>

namespace preflight {

std::optional<std::string> inflateWhole(std::string_view body, std::uint64_t maxBytes, bool* pastLimit) {
  if (pastLimit) *pastLimit = false;
  z_stream zs{};
  // 32 + MAX_WBITS: detect a zlib or a gzip header automatically.
  if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  std::string out;
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_FINISH);
    std::size_t produced = sizeof buf - zs.avail_out;
    if (produced > maxBytes - out.size()) {
      rc = Z_DATA_ERROR;  // past the limit: stop before keeping any more
      if (pastLimit) *pastLimit = true;
      break;
    }
    out.append(buf, produced);
    if (rc == Z_BUF_ERROR && zs.avail_in > 0) rc = Z_OK;  // output full, go on
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::string> inflatePrefix(std::string_view body, std::size_t bytes) {
  z_stream zs{};
  if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  std::string out(bytes, '\0');
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(bytes);
  int rc = Z_OK;
  while (rc == Z_OK && zs.avail_out > 0) rc = inflate(&zs, Z_SYNC_FLUSH);
  inflateEnd(&zs);
  if (zs.avail_out > 0) return std::nullopt;  // the stream failed or ended first
  return out;
}

std::uint64_t deflatedSizeBound(std::uint64_t size) {
  // compressBound's formula, in 64 bits so that no size wraps; the gzip
  // wrapper is 12 bytes longer than zlib's.
  return size + (size >> 12) + (size >> 14) + (size >> 25) + 13 + 12;
}

std::string deflateWhole(std::string_view content) {
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  std::string out(bound, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(content.data()),
            static_cast<uLong>(content.size()), Z_DEFAULT_COMPRESSION);
  out.resize(bound);
  return out;
}

}  // namespace preflight
