#pragma once
// The MD5 and size of a file's content as a device stores it, computed from
// the bytes a mirror serves, chunk by chunk: inflated first for the compressed
// kinds. Memory stays fixed whatever the body; an inflated body that grows past
// the limit stops there (it cannot match a smaller listed size). Any thread;
// one object per body.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ReleaseFiles.h"
#include "updater/SavePath.h"

namespace preflight {

class Md5;

class ContentDigest {
 public:
  // form: Deflated when the body is one zlib stream whose inflated bytes are
  // the content. limit: the most content bytes to take.
  // keep: where to keep the content as well (a manifest), or null.
  ContentDigest(BodyForm form, std::uint64_t limit, std::string* keep = nullptr);
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;

  // False once the body is known to be bad (see error()); later calls do nothing.
  bool update(std::string_view bytes);
  // The digest of the content; false (with error()) when the body was bad, did
  // not end its stream, or went past the limit.
  bool finish(FileDigest& digest);
  const std::string& error() const { return error_; }

 private:
  struct Inflater;
  bool take(std::string_view content);

  std::unique_ptr<Inflater> inflater_;
  std::uint64_t limit_;
  FileDigest digest_;
  std::unique_ptr<Md5> md5_;
  std::string* keep_;
  std::string error_;
};

// The digest of a file on disk, as ContentDigest would give it.
bool digestStoredContent(const std::filesystem::path& file, BodyForm form, std::uint64_t limit,
                         FileDigest& digest, std::string& error);

}  // namespace preflight
