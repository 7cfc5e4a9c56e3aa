/*
 * Passes start and cancel on to the client, which fills in the response fields as events fall due,
 * and writes the received body to disk. Every way of storing a body goes through save(), which
 * sets the storage-full flag and the digest around writeWhole(). The request must be owned by a
 * shared_ptr, since start() and cancel() take a reference to themselves.
 */
#include "platform/sim/SimHttpRequest.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "codec/Compression.h"
#include "codec/Md5.h"
#include "platform/ContentRange.h"

namespace preflight::sim {
namespace {

// Whole, then renamed into place, as the real client does.
long writeWhole(const std::string& path, const std::string& content) {
  const std::string part = path + ".part~";  // no longer than the file store's own temporary
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return -1;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Checked after close(), because buffered bytes may fail only when they are flushed.
    if (!out) {
      std::remove(part.c_str());
      return -1;
    }
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return -1;
  }
  return static_cast<long>(content.size());
}

}  // namespace

SimHttpRequest::SimHttpRequest(SimHttpClient& client, std::string url, HttpMethod method,
                               HttpCallback callback)
    : client_(&client), url_(std::move(url)), method_(method), callback_(std::move(callback)) {}

void SimHttpRequest::start() {
  // A request runs once: record_ stays set after it ends, so a further start() does nothing.
  if (!client_ || record_) return;
  client_->start(shared_from_this());
}

void SimHttpRequest::cancel() {
  // Clearing the callback may drop the last other reference to this request, so one is held until
  // the end.
  auto keep = shared_from_this();
  callback_ = nullptr;
  if (!client_ || !record_) return;
  client_->record(*record_).cancelled = true;
  client_->finish(*this, SimHttpClient::Ending::Cancelled);
}

long SimHttpRequest::save(const std::string& fullPath, const std::string& content) {
  // Cleared first, so a failed save does not leave the digest of an earlier one.
  savedMd5_.clear();
  storageFull_ = client_ && client_->storageFull;
  if (storageFull_) return -1;
  long n = writeWhole(fullPath, content);
  if (n >= 0 && saveDigest_) savedMd5_ = md5Hex(content);
  return n;
}

bool SimHttpRequest::resumeBody(const std::string& partialPath, std::uint64_t offset) {
  partialPath_ = partialPath;
  partialBytes_ = offset;
  return true;
}

void SimHttpRequest::continueBody() {
  if (partialPath_.empty() || status_ != 206) return;
  auto range = parseContentRange(responseHeader("Content-Range"));
  // Joined only if the answer starts where the kept bytes end: with 100 kept, "bytes 100-149/150"
  // and a 50-byte body give 150 bytes. Any other start leaves the body as received.
  if (!range || range->first != partialBytes_) return;
  std::ifstream in(partialPath_, std::ios::binary);
  std::string kept(std::istreambuf_iterator<char>(in), {});
  if (kept.size() != partialBytes_) {
    // As the real client does when the kept bytes are gone: the transfer fails.
    status_ = 0;
    errorCode_ = 23;
    errorMessage_ = "cannot continue " + partialPath_;
    body_.clear();
    return;
  }
  body_ = kept + body_;
}

std::string SimHttpRequest::responseHeader(const std::string& name) const {
  if (!responded_ || status_ == 0) return "";
  return answer_.headers.get(name);
}

std::uint64_t SimHttpRequest::keepPartialBody(const std::string& partialPath) {
  if (body_.empty() || downloadTarget_.empty()) return 0;
  // Replaces the file instead of appending to it; after a join by continueBody(), body_ already
  // begins with the bytes kept earlier.
  long n = save(partialPath, body_);
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

long SimHttpRequest::saveBodyToFile(const std::string& fullPath) { return save(fullPath, body_); }

long SimHttpRequest::unzipBodyToFile(const std::string& fullPath) {
  auto inflated = inflateWhole(body_, inflateLimit_);
  if (!inflated) return -1;
  return save(fullPath, *inflated);
}

}  // namespace preflight::sim
