/*
 * Decodes a JPEG to RGBA, or reads only its size, with libjpeg. The library reports fatal errors
 * through a callback that must not return, so onError jumps back to the setjmp in decodeInto,
 * which cleans up and returns false. Each other way out of decodeInto also destroys the
 * decompressor. decodeJpeg owns the image and drops it on failure, so a half-filled one never
 * reaches the caller.
 */
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "engine/Image.h"

namespace preflight {
namespace {

struct ErrorManager {
  // Must stay the first member: onError casts the library's jpeg_error_mgr pointer back to the
  // whole ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings are not worth a log line

// Everything that must survive the jump lives in `out`, owned by the caller, so
// no object with a destructor is created between setjmp and longjmp here.
bool decodeInto(std::string_view bytes, Image& out, std::string& error, ImageDecode what) {
  // Zeroed so that jpeg_destroy_decompress has nothing to free if creation itself fails.
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onMessage;
  // Set before the first library call that can fail, since onError may only jump to a point
  // already recorded.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error.assign("JPEG: ").append(err.message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    error.assign("JPEG: CMYK images are not supported");
    return false;
  }
  // Checked on the header's size, before decompression starts and the pixel buffer is allocated.
  if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxImageSide ||
      cinfo.image_height > kMaxImageSide) {
    jpeg_destroy_decompress(&cinfo);
    error.assign("JPEG: size refused");
    return false;
  }
  if (what == ImageDecode::SizeOnly) {
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  // An extension of libjpeg-turbo that writes four bytes per pixel, so rows land in the buffer
  // without conversion.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, '\xff');
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, which gives the next row's place: at width 10,
    // row 3 starts at byte 120.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&out.rgba[std::size_t{cinfo.output_scanline} * out.width * 4]);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

std::optional<Image> decodeJpeg(std::string_view bytes, std::string& error, ImageDecode what) {
  Image out;
  if (!decodeInto(bytes, out, error, what)) return std::nullopt;
  return out;
}

}  // namespace preflight
