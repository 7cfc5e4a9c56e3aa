/*
 * Turns a release folder into a sorted list of files, hashes or copies files in fixed-size chunks,
 * and joins the results into the manifest text. The walk gives each file a manifest path and a
 * source to read; digestFile or copyFile turns the source into a digest, and path and digest make
 * one ManifestRecord. Names are checked for the manifest's separators during the walk, not in
 * manifestText.
 */
#include "ReleaseFiles.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "ReleaseNames.h"
#include "codec/Md5.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// Compares whole path components, so /release2 does not count as inside /release, as it would by
// string prefix. Both paths must be canonical, because a ".." is compared as it stands.
bool isInside(const fs::path& root, const fs::path& p) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

void checkName(const std::string& rel) {
  if (rel.find('@') != std::string::npos)
    throw ReleaseError("\"" + rel + "\": a name with \"@\" cannot be listed in the manifest");
  if (rel.find('\r') != std::string::npos)
    throw ReleaseError(quotedName(rel) + ": a name with a carriage return cannot be listed in the manifest");
}

// Where a symlink below root leads, when that is a file inside root.
fs::path followLink(const fs::path& canonicalRoot, const fs::path& link, const std::string& rel) {
  std::error_code ec;
  // Resolves the whole chain of links and fails on a dangling link or a loop, so the checks below
  // judge the final target.
  fs::path target = fs::canonical(link, ec);
  if (ec) throw ReleaseError("\"" + rel + "\": a symlink that leads nowhere");
  if (!isInside(canonicalRoot, target))
    throw ReleaseError("\"" + rel + "\": a symlink that leaves the release folder");
  if (fs::is_directory(target))
    throw ReleaseError("\"" + rel + "\": a symlink to a directory is not followed");
  if (!fs::is_regular_file(target)) throw ReleaseError("\"" + rel + "\": a symlink to a special file");
  return target;
}

}  // namespace

std::vector<ReleaseFile> listReleaseFiles(const fs::path& root, const PathFilter* filter,
                                          std::vector<std::string>* skipped) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw ReleaseError("\"" + root.string() + "\" is not a directory");
  // Link targets come back canonical and are compared with this; if root is itself a symlink, its
  // unresolved form would contain none of them.
  fs::path canonicalRoot = fs::canonical(root);
  std::vector<ReleaseFile> files;
  try {
    for (auto it = fs::recursive_directory_iterator(canonicalRoot); it != fs::recursive_directory_iterator();
         ++it) {
      const fs::directory_entry& e = *it;
      std::string rel = e.path().lexically_relative(canonicalRoot).generic_string();
      // The symlink test comes first because is_directory follows links, and a link to a directory
      // must reach followLink to be refused.
      bool folder = !e.is_symlink() && e.is_directory();
      if (filter && !filter->publishes(rel)) {
        // An excluded folder is pruned only when the filter has no includes; otherwise the walk
        // goes on below it and judges each entry by its own path.
        if (!folder) {
          if (skipped) skipped->push_back(rel);
        } else if (!filter->hasIncludes()) {
          if (skipped) skipped->push_back(rel + "/");
          it.disable_recursion_pending();
        }
        continue;
      }
      if (folder) continue;
      checkName(rel);
      if (e.is_symlink()) {
        // The file is listed under the link's name but read from the target.
        files.push_back({rel, followLink(canonicalRoot, e.path(), rel)});
      } else if (e.is_regular_file()) {
        files.push_back({rel, e.path()});
      } else {
        throw ReleaseError("\"" + rel + "\": not a regular file");
      }
    }
  } catch (const fs::filesystem_error& err) {
    throw ReleaseError(std::string("cannot read the release folder: ") + err.what());
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  if (skipped) std::sort(skipped->begin(), skipped->end());
  return files;
}

FileDigest digestFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ReleaseError("cannot read \"" + file.string() + "\"");
  Md5 md5;
  FileDigest d;
  std::string buf(kChunkBytes, '\0');
  // The last, short read fails yet still delivers bytes, hence the gcount test: 100000 bytes come
  // as 65536 and then 34464. An empty file skips the loop and gets size 0 and the MD5 of no input.
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    auto n = static_cast<std::size_t>(in.gcount());
    md5.update(std::string_view(buf.data(), n));
    d.size += n;
  }
  if (in.bad()) throw ReleaseError("cannot read \"" + file.string() + "\"");
  d.md5 = md5.hexDigest();
  return d;
}

namespace {

// One zlib stream written chunk by chunk, so a file of any size passes through
// a fixed amount of memory.
class DeflateWriter {
 public:
  explicit DeflateWriter(std::ofstream& out) : out_(out) {
    if (deflateInit(&zs_, Z_DEFAULT_COMPRESSION) != Z_OK) throw ReleaseError("zlib cannot start a stream");
  }
  ~DeflateWriter() { deflateEnd(&zs_); }
  DeflateWriter(const DeflateWriter&) = delete;
  DeflateWriter& operator=(const DeflateWriter&) = delete;

  // Repeats while deflate fills buf, since more output may be waiting, and with last set until
  // Z_STREAM_END; no write may follow that one. Z_BUF_ERROR is let through because it only means
  // that no progress was possible.
  void write(std::string_view data, bool last) {
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs_.avail_in = static_cast<uInt>(data.size());
    int flush = last ? Z_FINISH : Z_NO_FLUSH;
    char buf[kChunkBytes];
    int rc;
    do {
      zs_.next_out = reinterpret_cast<Bytef*>(buf);
      zs_.avail_out = sizeof buf;
      rc = deflate(&zs_, flush);
      if (rc == Z_STREAM_ERROR) throw ReleaseError("zlib failed while compressing");
      out_.write(buf, static_cast<std::streamsize>(sizeof buf - zs_.avail_out));
    } while (zs_.avail_out == 0 || (last && rc != Z_STREAM_END));
  }

 private:
  std::ofstream& out_;
  z_stream zs_{};
};

}  // namespace

FileDigest copyFile(const fs::path& src, const fs::path& dst, bool deflate) {
  std::ifstream in(src, std::ios::binary);
  if (!in) throw ReleaseError("cannot read \"" + src.string() + "\"");
  std::ofstream out(dst, std::ios::binary | std::ios::trunc);
  if (!out) throw ReleaseError("cannot write \"" + dst.string() + "\"");
  Md5 md5;
  FileDigest d;
  std::string buf(kChunkBytes, '\0');
  std::optional<DeflateWriter> z;
  if (deflate) z.emplace(out);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    std::string_view chunk(buf.data(), static_cast<std::size_t>(in.gcount()));
    md5.update(chunk);
    d.size += chunk.size();
    if (z) {
      z->write(chunk, false);
    } else {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  if (in.bad()) throw ReleaseError("cannot read \"" + src.string() + "\"");
  // Ends the stream; an empty source needs this too, to become a complete zlib stream.
  if (z) z->write({}, true);
  // Closing flushes what is still buffered, and stream errors stick, so the one test below also
  // covers the writes made in the loop.
  out.close();
  if (!out) throw ReleaseError("cannot write \"" + dst.string() + "\"");
  d.md5 = md5.hexDigest();
  return d;
}

std::string manifestText(const std::vector<ManifestRecord>& records) {
  std::string text;
  for (const auto& r : records) {
    if (!text.empty()) text += '\r';
    text += r.path + "@" + r.digest.md5 + "_" + std::to_string(r.digest.size);
  }
  return text;
}

}  // namespace preflight
