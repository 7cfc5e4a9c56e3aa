#pragma once
// Bodies of large files cut off part way, kept so that the file's next
// request asks only for the rest (RESUMEDOWNLOADS; off unless switched on).
//
// A partial is the bytes received so far, in "<file>.part-resume" beside the
// file's real name inside the download root, with what they belong to: the
// manifest record (path and value: checksum "_" size), the validator of the
// answer that sent them (a strong ETag, else Last-Modified) and the body's
// whole length. Only a file of at least kMinBytes whose answer was a 200 (or
// the matching 206 of an earlier retry) with a validator and a known length
// is kept. Its retry asks for "Range: bytes=N-" with "If-Range: <validator>";
// only a 206 of the same validator whose Content-Range runs from N to the
// end of the same whole length continues it, and anything else starts the file over. A partial whose
// record changed is removed unused, so two versions are never spliced; a
// continued file goes through the body checks whole, like any other.
//
// Bounded: at most `limit` partials wait at once (one per slot); past that a
// cut body is not kept. Every one is removed when the update ends, and the
// start-up sweep removes what a crash left (isStaleTemporaryName).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/Dirs.h"
#include "platform/HttpClient.h"
#include "settings/Settings.h"
#include "updater/QueueEntry.h"

namespace preflight {

class PartialDownloads {
 public:
  static constexpr std::uint64_t kMinBytes = 1u << 20;
  static constexpr const char* kSuffix = ".part-resume";

  struct Partial {
    QueueEntry record;
    std::uint64_t bytes = 0;  // kept so far
    std::uint64_t total = 0;  // the whole body's length
    std::string validator;
  };

  static bool enabled(const Settings& settings) { return settings.get("RESUMEDOWNLOADS").switchedOn(); }
  static std::string pathFor(const std::string& fullPath) { return fullPath + kSuffix; }
  // The validator a retry may name in If-Range: a strong ETag, else
  // Last-Modified; "" when the answer gave neither.
  static std::string validatorOf(const HttpRequest& request);
  // True when a 206 continues the partial: Content-Range from its kept bytes
  // to the end of the same whole length, and the same validator.
  static bool continues(const HttpRequest& request, const Partial& partial);

  explicit PartialDownloads(Dirs& dirs) : dirs_(dirs) {}
  ~PartialDownloads() { clear(); }
  PartialDownloads(const PartialDownloads&) = delete;
  PartialDownloads& operator=(const PartialDownloads&) = delete;

  void setLimit(std::size_t limit) { limit_ = limit; }
  // The partial kept for the file at fullPath, taken out of the table (its
  // request owns the file now); nullopt when there is none, or when it was
  // kept for another record, which is then removed.
  std::optional<Partial> take(const QueueEntry& entry, const std::string& fullPath);
  // After a failed transfer of entry's file: keeps what the request received
  // when it is worth continuing. `resumed` is the partial the request
  // continued, if any. True when the file now waits at pathFor(fullPath).
  // expectedBody: the body's length the record implies (0: unknown, for the
  // compressed kinds).
  bool keep(HttpRequest& request, const QueueEntry& entry, const std::string& fullPath,
            std::uint64_t expectedBody, const std::optional<Partial>& resumed);
  // Removes the partials of records the queue no longer holds.
  void retain(const std::deque<QueueEntry>& queue);
  // Removes every partial.
  void clear();
  std::size_t size() const { return waiting_.size(); }

 private:
  Dirs& dirs_;
  std::size_t limit_ = 1;
  std::map<std::string, Partial> waiting_;  // full path -> partial
};

}  // namespace preflight
