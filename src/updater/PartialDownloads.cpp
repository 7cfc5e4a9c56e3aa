#include "updater/PartialDownloads.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/ContentRange.h"
#include "platform/Log.h"

namespace preflight {
namespace {

std::optional<std::uint64_t> wholeNumber(const std::string& text) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The whole body's length as the answer gives it: Content-Length of a 200,
// the total of a 206's Content-Range.
std::optional<std::uint64_t> wholeLength(const HttpRequest& request) {
  if (request.statusCode() == 200) return wholeNumber(request.responseHeader("Content-Length"));
  if (auto range = parseContentRange(request.responseHeader("Content-Range"))) return range->total;
  return std::nullopt;
}

}  // namespace

std::string PartialDownloads::validatorOf(const HttpRequest& request) {
  // A weak ETag may not be named in If-Range.
  std::string etag = request.responseHeader("ETag");
  if (!etag.empty() && !etag.starts_with("W/")) return etag;
  return request.responseHeader("Last-Modified");
}

bool PartialDownloads::continues(const HttpRequest& request, const Partial& partial) {
  if (request.statusCode() != 206) return false;
  auto range = parseContentRange(request.responseHeader("Content-Range"));
  return range && range->first == partial.bytes && range->total == partial.total &&
         range->last + 1 == partial.total && validatorOf(request) == partial.validator;
}

std::optional<PartialDownloads::Partial> PartialDownloads::take(const QueueEntry& entry,
                                                                const std::string& fullPath) {
  auto it = waiting_.find(fullPath);
  if (it == waiting_.end()) return std::nullopt;
  Partial partial = std::move(it->second);
  waiting_.erase(it);
  if (partial.record == entry) return partial;
  log::printf("download: %s: the kept part of %s belongs to another record; starting over",
              entry.path.c_str(), partial.record.text().c_str());
  dirs_.remove(pathFor(fullPath));
  return std::nullopt;
}

bool PartialDownloads::keep(HttpRequest& request, const QueueEntry& entry, const std::string& fullPath,
                            std::uint64_t expectedBody, const std::optional<Partial>& resumed) {
  const std::string partialPath = pathFor(fullPath);
  auto drop = [&] {
    // A continued body that is not kept again is of no use any more.
    if (resumed) dirs_.remove(partialPath);
    return false;
  };
  int status = request.statusCode();
  bool fresh = status == 200;
  if (!fresh && !(resumed && continues(request, *resumed))) return drop();
  std::string validator = validatorOf(request);
  std::optional<std::uint64_t> total = wholeLength(request);
  if (validator.empty() || !total || *total < kMinBytes) return drop();
  if (expectedBody > 0 && *total != expectedBody) return drop();
  // A continued answer must still be of the version the first one was.
  if (!fresh && validator != resumed->validator) return drop();
  if (waiting_.size() >= limit_ && !waiting_.count(fullPath)) return drop();
  std::uint64_t bytes = request.keepPartialBody(partialPath);
  if (bytes == 0 || bytes >= *total) {
    if (bytes > 0 || resumed) dirs_.remove(partialPath);
    return false;
  }
  waiting_[fullPath] = Partial{entry, bytes, *total, std::move(validator)};
  log::printf("download: %s: kept %llu of %llu bytes to continue", entry.path.c_str(),
              static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(*total));
  return true;
}

void PartialDownloads::retain(const std::deque<QueueEntry>& queue) {
  // The records kept parts belong to, found in one pass of the queue: the
  // memory this takes is that of the few parts, whatever the queue's length.
  std::map<std::string, bool> queued;  // record text -> still in the queue
  for (const auto& [fullPath, partial] : waiting_) queued.emplace(partial.record.text(), false);
  if (queued.empty()) return;
  for (const QueueEntry& e : queue) {
    if (auto found = queued.find(e.text()); found != queued.end()) found->second = true;
  }
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (queued.at(it->second.record.text())) {
      ++it;
      continue;
    }
    dirs_.remove(pathFor(it->first));
    it = waiting_.erase(it);
  }
}

void PartialDownloads::clear() {
  for (const auto& [fullPath, partial] : waiting_) dirs_.remove(pathFor(fullPath));
  waiting_.clear();
}

}  // namespace preflight
