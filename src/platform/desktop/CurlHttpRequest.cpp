/*
 * Carries one HTTP exchange through libcurl, from the options on an easy handle to a body spooled
 * for saving. start() takes a handle from the shared CurlTransfers, configure() fills it in, and
 * curl then hands header lines and body bytes to onHeader and onBody, with this object as their
 * context. finish() reads the outcome while the handle still holds it, settles the state and gives
 * the handle back. The save methods check that state before they touch the spool. The download
 * target, digest and resume settings are taken only while the request is Idle.
 */
#include "platform/desktop/CurlHttpRequest.h"

#include <cctype>
#include <cerrno>
#include <cmath>

#include "platform/ContentRange.h"
#include "platform/Log.h"
#include "platform/desktop/CurlTransfers.h"

namespace preflight {
namespace {

// Only text is lowered, so prefix must be given in lower case. The cast matters because tolower is
// undefined for negative char values.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i]; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

CurlHttpRequest::CurlHttpRequest(std::weak_ptr<CurlTransfers> transfers, std::string url, HttpMethod method,
                                 HttpCallback callback)
    : transfers_(std::move(transfers)),
      url_(std::move(url)),
      method_(method),
      callback_(std::move(callback)) {}

CurlHttpRequest::~CurlHttpRequest() { freeHandle(); }

void CurlHttpRequest::setDownloadTarget(const std::string& fullPath) {
  if (state_ == State::Idle) spool_.setTarget(fullPath);
}

// Needs the download target set first. This just records where to continue: configure() derives no
// Range header from it, so the caller has to add one with addHeader.
bool CurlHttpRequest::resumeBody(const std::string& partialPath, std::uint64_t offset) {
  if (state_ != State::Idle || !spool_.spooled() || offset == 0) return false;
  partialPath_ = partialPath;
  partialBytes_ = offset;
  return true;
}

// True means "go on with the body", not "continued": a 200 returns true with the spool untouched,
// so its bytes are stored from the start. With 1000 bytes kept, a 206 carrying "bytes
// 1000-4999/5000" has first equal to 1000 and is joined to them.
bool CurlHttpRequest::continueKeptBody() {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  if (code != 206) return true;  // any other answer starts the body over
  auto range = parseContentRange(answerHeaders_.get("Content-Range"));
  if (!range || range->first != partialBytes_) return true;
  return spool_.continueFrom(partialPath_, partialBytes_);
}

// The data has no terminating zero, hence the explicit length. Returning anything but n would make
// curl abort the transfer.
size_t CurlHttpRequest::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<CurlHttpRequest*>(self);
  size_t n = size * count;
  r->answerHeaders_.addLine(std::string_view(data, n));
  return n;
}

void CurlHttpRequest::setSaveDigest(bool on) {
  if (state_ == State::Idle) spool_.setDigest(on);
}

size_t CurlHttpRequest::onBody(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<CurlHttpRequest*>(self);
  size_t n = size * count;
  // Decided at the first body bytes because the status and Content-Range are known by then, and
  // before anything is appended to the spool.
  if (!r->bodyStarted_) {
    r->bodyStarted_ = true;
    if (!r->partialPath_.empty() && !r->continueKeptBody()) {
      r->bodyRefused_ = true;
      return 0;
    }
  }
  // A limit of 0 means none. With a limit of 100 and 90 bytes spooled, a block of 20 stores 10 and
  // ends the transfer; a block of 10 just fits.
  if (r->bodyLimit_ > 0 && r->spool_.size() + n > r->bodyLimit_) {
    r->spool_.append(data, r->bodyLimit_ - r->spool_.size());
    r->bodyTooLong_ = true;
    return 0;
  }
  if (!r->spool_.append(data, n)) {
    r->bodyRefused_ = true;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
  }
  return n;
}

// An error here fails the connection instead of letting it go on without the extra authorities.
CURLcode CurlHttpRequest::onSslContext(CURL*, void* sslContext, void* trust) {
  return static_cast<const CaTrust*>(trust)->addTo(sslContext) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

bool CurlHttpRequest::configure(CurlTransfers& transfers) {
  easy_ = transfers.takeEasy();
  if (!easy_) return false;
  bool ok = true;
  // After the first refused option the rest are skipped, and configure() returns false.
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_ERRORBUFFER, errorBuffer_);
  set(CURLOPT_NOSIGNAL, 1L);
  // Addresses come from servers (mirror lists, redirects): nothing but the web.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Extra authorities go into the context's store after curl loaded the
  // system's, so they add to it; verification stays on either way.
  trust_ = transfers.trust();
  // trust_ holds a share of the authorities, so the raw pointer given to curl stays valid even if
  // the client sets another trust meanwhile.
  if (trust_ && !trust_->empty()) {
    set(CURLOPT_SSL_CTX_FUNCTION, &CurlHttpRequest::onSslContext);
    set(CURLOPT_SSL_CTX_DATA, const_cast<void*>(static_cast<const void*>(trust_.get())));
  }
  set(CURLOPT_USERAGENT, "preflight/0.1");
  set(CURLOPT_WRITEFUNCTION, &CurlHttpRequest::onBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_HEADERFUNCTION, &CurlHttpRequest::onHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  // Rounded up because curl reads 0 as no time-out: 0.0004 s becomes 1 ms, not 0.
  if (timeoutSeconds_ > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(timeoutSeconds_ * 1000)));
  // An empty list asks for every encoding this curl can decode.
  if (acceptEncoding_ == 1) set(CURLOPT_ACCEPT_ENCODING, "");
  bool hasExpect = false;
  for (auto& line : headers_) {
    hasExpect = hasExpect || startsWithNoCase(line, "expect:");
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  // The size is set before the body because CURLOPT_COPYPOSTFIELDS copies at once, and without a
  // size it would stop at the first zero byte.
  if (method_ == HttpMethod::Post) {
    // Without this curl waits for a "100 Continue" that many servers never send.
    if (!hasExpect) headerList_ = curl_slist_append(headerList_, "Expect:");
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
    set(CURLOPT_COPYPOSTFIELDS, requestBody_.c_str());
  }
  // curl keeps only the pointer, so the list has to live until freeHandle().
  if (headerList_) set(CURLOPT_HTTPHEADER, headerList_);
  return ok;
}

void CurlHttpRequest::start() {
  if (state_ != State::Idle) return;
  auto transfers = transfers_.lock();
  // The client is gone: the request stays Idle and no event follows.
  if (!transfers) return;
  state_ = State::Running;
  if (!configure(*transfers)) {
    failSetup(CURLE_FAILED_INIT, "cannot set up the transfer of " + url_);
    transfers->refuse(shared_from_this());
    return;
  }
  // On refusal the handle is in no multi handle, so failSetup() can give it straight back.
  if (!transfers->add(easy_, shared_from_this())) {
    failSetup(CURLE_FAILED_INIT, "cannot add the transfer of " + url_);
    transfers->refuse(shared_from_this());
  }
}

void CurlHttpRequest::cancel() {
  if (state_ == State::Cancelled) return;
  auto self = shared_from_this();  // the transfer list may hold the last reference
  bool inFlight = state_ == State::Running && easy_;
  state_ = State::Cancelled;
  // Removal comes before freeHandle(), since remove() finds the request by its easy_ and a handle
  // must leave the multi handle before it is reset or reused.
  if (inFlight) {
    if (auto transfers = transfers_.lock()) transfers->remove(easy_);
  }
  freeHandle();
  spool_.discard();
  releaseCallback();
}

// Compares totals, so several blocks between two calls count as one step: growth from 0 to 500
// bytes gives true once, then false until more arrives.
bool CurlHttpRequest::takeProgress() {
  if (spool_.size() <= reportedBytes_) return false;
  reportedBytes_ = spool_.size();
  return true;
}

// Status and time are read first because giving the handle back resets it.
void CurlHttpRequest::finish(CURLcode result) {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  status_ = static_cast<int>(code);
  curl_off_t micros = 0;
  curl_easy_getinfo(easy_, CURLINFO_TOTAL_TIME_T, &micros);
  // Taken before a possible discard, so that the log shows how much had arrived.
  std::size_t bytes = spool_.size();
  if (result == CURLE_OK) {
    state_ = State::Completed;
  } else {
    state_ = State::Failed;
    errorCode_ = static_cast<int>(result);
    // The later assignments win: curl's own text, then the spool's error, then the length limit.
    // For a body stopped by onBody, curl itself would report just a write error.
    errorMessage_ = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result);
    if (bodyRefused_ && !spool_.lastError().empty()) errorMessage_ = spool_.lastError();
    if (bodyTooLong_) errorMessage_ = "answer longer than " + std::to_string(bodyLimit_) + " bytes";
    // A body cut off in a 200 or 206 stays spooled for keepPartialBody until
    // cancel() (or the request's end) removes it; any other broken transfer
    // leaves no file behind, not even a temporary one.
    bool keepable = (status_ == 200 || status_ == 206) && !bodyTooLong_ && !bodyRefused_;
    // A 206 that times out keeps its bytes, while the cut body of a 404 is dropped.
    if (spool_.spooled() && !keepable) spool_.discard();
  }
  freeHandle();
  // A completed exchange is logged too when its status is outside 200 to 299, such as a 404.
  if (state_ == State::Failed || status_ < 200 || status_ > 299)
    logFailure(static_cast<double>(micros) / 1e6, bytes);
}

void CurlHttpRequest::logFailure(double seconds, std::size_t bytes) const {
  std::string outcome = state_ == State::Failed
                            ? "failed: " + errorMessage_ + " (curl " + std::to_string(errorCode_) + ")"
                            : "HTTP " + std::to_string(status_);
  log::printf("http: %s %s: %s after %.3f s, %zu bytes", method_ == HttpMethod::Post ? "POST" : "GET",
              url_.c_str(), outcome.c_str(), seconds, bytes);
}

void CurlHttpRequest::failSetup(int code, const std::string& message) {
  freeHandle();
  state_ = State::Failed;
  errorCode_ = code;
  errorMessage_ = message;
  logFailure(0, 0);
}

// Called while CurlTransfers is being destroyed, with its multi handle still valid.
void CurlHttpRequest::abandon(CURLM* multi) {
  if (easy_) curl_multi_remove_handle(multi, easy_);
  // The transfers are going away: nothing to give the handle back to.
  transfers_.reset();
  freeHandle();
  spool_.discard();
  state_ = State::Cancelled;
  releaseCallback();
}

// Both pointers end up null, so a repeated call, such as the destructor's after finish(), does
// nothing.
void CurlHttpRequest::freeHandle() {
  if (easy_) {
    // By now no multi handle carries it (finish, cancel and abandon take it
    // out first; a refused one was never in).
    if (auto transfers = transfers_.lock()) {
      transfers->giveBack(easy_);
    } else {
      curl_easy_cleanup(easy_);
    }
  }
  easy_ = nullptr;
  // Freed after the handle was reset or cleaned up, because until then the handle still points at
  // the list.
  if (headerList_) curl_slist_free_all(headerList_);
  headerList_ = nullptr;
}

bool CurlHttpRequest::storageFull() const {
  int e = spool_.lastErrorNumber();
  // A used-up disk quota counts as full, like a full device.
  return e == ENOSPC || e == EDQUOT;
}

long CurlHttpRequest::saveBodyToFile(const std::string& fullPath) {
  if (state_ != State::Completed) return 0;
  long n = spool_.saveTo(fullPath);
  // A result of 0 without a spool error goes unlogged.
  if (n == 0 && !spool_.lastError().empty())
    log::printf("http: saving %s: %s", url_.c_str(), spool_.lastError().c_str());
  return n;
}

std::string CurlHttpRequest::releaseBodyFile() {
  if (state_ != State::Completed) return {};
  return spool_.releaseFile();
}

// Works only after a failure, on what finish() left spooled. A later request can pick up the kept
// file through resumeBody().
std::uint64_t CurlHttpRequest::keepPartialBody(const std::string& partialPath) {
  if (state_ != State::Failed) return 0;
  std::uint64_t kept = spool_.keepAs(partialPath);
  if (kept == 0 && !spool_.lastError().empty())
    log::printf("http: keeping the cut body of %s: %s", url_.c_str(), spool_.lastError().c_str());
  return kept;
}

long CurlHttpRequest::unzipBodyToFile(const std::string& fullPath) {
  if (state_ != State::Completed) return 0;
  // Unless setInflateLimit() was called, the limit is UINT64_MAX, which is no practical bound.
  long n = spool_.inflateTo(fullPath, inflateLimit_);
  if (n == 0 && !spool_.lastError().empty())
    log::printf("http: inflating %s: %s", url_.c_str(), spool_.lastError().c_str());
  return n;
}

}  // namespace preflight
