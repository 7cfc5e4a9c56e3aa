/*
 * Hands a body to a callback in chunks, from a local file through an ifstream or from an HTTP
 * address through one libcurl handle kept for the object's lifetime. In a transfer, libcurl calls
 * receive, which passes on the bytes of a 200 answer and notes in the Receiver when the callback
 * wants to stop. fetch then turns that note, the curl result and the status into a FetchOutcome,
 * in that order.
 */
#include "BodyFetcher.h"

#include <curl/curl.h>

#include <fstream>
#include <mutex>

namespace preflight {

namespace {

constexpr long kConnectSeconds = 10;
constexpr long kLowSpeedSeconds = 30;  // less than 1 byte/s for this long ends a transfer

struct Receiver {
  const std::function<bool(std::string_view)>* onChunk;
  long status = 0;
  bool stopped = false;
  CURL* handle = nullptr;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Receiver*>(user);
  // The status is known once body bytes arrive, so the first chunk looks it up and later ones
  // reuse it.
  if (r->status == 0) curl_easy_getinfo(r->handle, CURLINFO_RESPONSE_CODE, &r->status);
  if (r->status != 200) return size * count;  // an error page: read and dropped
  if (!(*r->onChunk)(std::string_view(data, size * count))) {
    r->stopped = true;
    // Returning fewer bytes than were given makes libcurl abort the transfer; stopped tells that
    // abort from a real failure.
    return 0;
  }
  return size * count;
}

}  // namespace

struct BodyFetcher::Curl {
  CURL* handle = nullptr;
  Curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle = curl_easy_init();
  }
  ~Curl() {
    if (handle) curl_easy_cleanup(handle);
  }
};

BodyFetcher::BodyFetcher() : curl_(std::make_unique<Curl>()) {}
BodyFetcher::~BodyFetcher() = default;

bool BodyFetcher::isAddress(const std::string& location) {
  // A location that matches none of these four spellings is opened as a file path.
  return location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0 ||
         location.rfind("HTTP://", 0) == 0 || location.rfind("HTTPS://", 0) == 0;
}

FetchOutcome BodyFetcher::fetch(const std::string& location,
                                const std::function<bool(std::string_view)>& onChunk) {
  FetchOutcome o;
  if (!isAddress(location)) {
    std::ifstream in(location, std::ios::binary);
    if (!in) {
      o.status = 404;
      o.error = "missing";
      return o;
    }
    o.status = 200;
    std::string buf(64 * 1024, '\0');
    // The last read usually comes up short and fails, so gcount decides whether bytes remain: a
    // 100 KB file gives chunks of 65536 and 36864 bytes. An empty file ends as ok without a call
    // to onChunk.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      if (!onChunk(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())))) return o;
    }
    if (in.bad()) {
      o.error = "cannot be read";
      return o;
    }
    o.ok = true;
    return o;
  }
  CURL* h = curl_->handle;
  if (!h) {
    o.error = "libcurl cannot start a transfer";
    return o;
  }
  Receiver r{&onChunk, 0, false, h};
  char errorText[CURL_ERROR_SIZE] = "";
  // Clears the options of the previous fetch, among them pointers to its locals, but keeps the
  // open connections for reuse.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_URL, location.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // The bytes as served: no content coding, the launcher asks for none either.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  o.status = static_cast<int>(status);
  // Must come before the rc test: a stop also makes curl report a write error, and the error text
  // has to stay empty for the caller.
  if (r.stopped) return o;
  if (rc != CURLE_OK) {
    o.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    return o;
  }
  if (status != 200) {
    o.error = "HTTP " + std::to_string(status);
    return o;
  }
  o.ok = true;
  return o;
}

}  // namespace preflight
