/*
 * Packs the Lua sources below a directory into one zip through libzip. Relative names are
 * collected and sorted first, then each file is read whole and handed to libzip as a heap buffer.
 * Adding an entry only queues it: libzip reads the buffers when zip_close writes the archive, so
 * they must outlive the loop.
 */
#include "CodeArchive.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace preflight::examples {
namespace fs = std::filesystem;

namespace {

constexpr time_t kFixedTime = 1704067200;  // 2024-01-01, any fixed moment does

}  // namespace

void writeCodeArchive(const fs::path& sourceDir, const fs::path& archive) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(sourceDir)) {
    if (e.is_regular_file() && e.path().extension() == ".lua")
      names.push_back(e.path().lexically_relative(sourceDir).generic_string());
  }
  // Directory iteration has no specified order, so without the sort the entry order could differ
  // between machines.
  std::sort(names.begin(), names.end());
  int err = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("cannot create " + archive.string());
  for (const auto& name : names) {
    std::ifstream in(sourceDir / name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string content = ss.str();
    // The final 1 passed to zip_source_buffer makes libzip release the buffer with free(), hence
    // malloc. An empty file still asks for one byte, as malloc(0) may return null.
    void* copy = std::malloc(content.size() ? content.size() : 1);
    std::memcpy(copy, content.data(), content.size());
    zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
    if (!src) std::free(copy);  // only a created source takes the buffer over
    zip_int64_t idx = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // zip_file_add takes the source over only when it succeeds. Freeing the source frees the
      // copy with it.
      if (src) zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("cannot add " + name + " to " + archive.string());
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), kFixedTime, 0);
  }
  if (zip_close(z) != 0) {
    // A failed zip_close leaves the handle open, so it still has to be discarded.
    zip_discard(z);
    throw std::runtime_error("cannot write " + archive.string());
  }
}

}  // namespace preflight::examples
