#pragma once
// One request of CurlHttpClient. Created by the client, configured, then
// start()ed; from then on the client's transfer list keeps it alive until its
// transfer ends. Events are queued by the client's pump() and delivered from
// there; cancel() suppresses every event not yet delivered. Engine thread only.
#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/ResponseHeaders.h"
#include "platform/desktop/BodySpool.h"
#include "platform/desktop/CaTrust.h"

namespace preflight {

class CurlTransfers;

class CurlHttpRequest : public HttpRequest, public std::enable_shared_from_this<CurlHttpRequest> {
 public:
  CurlHttpRequest(std::weak_ptr<CurlTransfers> transfers, std::string url, HttpMethod method,
                  HttpCallback callback);
  ~CurlHttpRequest() override;

  const std::string& url() const override { return url_; }
  void setTimeout(double seconds) override { timeoutSeconds_ = seconds; }
  void setAcceptEncoding(int option) override { acceptEncoding_ = option; }
  void addHeader(const std::string& line) override { headers_.push_back(line); }
  // Sent only with POST.
  void setBody(std::string body) override { requestBody_ = std::move(body); }
  void setDownloadTarget(const std::string& fullPath) override;
  void setBodyLimit(std::size_t bytes) override { bodyLimit_ = bytes; }
  void setInflateLimit(std::uint64_t maxBytes) override { inflateLimit_ = maxBytes; }
  void setDurableSave(bool durable) override { spool_.setDurable(durable); }
  // Only for a request with a download target (the body is spooled to disk).
  bool resumeBody(const std::string& partialPath, std::uint64_t offset) override;
  void setSaveDigest(bool on) override;
  // Starts the transfer once; a second start, or a start after cancel(), does
  // nothing. A transfer curl refuses to set up fails with its "failed" event.
  void start() override;
  void cancel() override;

  int statusCode() const override { return status_; }
  // The CURLcode of a failed transfer (28 for a time-out); 0 otherwise.
  int errorCode() const override { return errorCode_; }
  std::string errorMessage() const override { return errorMessage_; }
  // After a failed transfer to a download target the partial body stays
  // spooled until keepPartialBody moves it or cancel() drops it.
  std::string body() override { return spool_.readAll(); }
  std::string takeBody() override { return spool_.take(); }
  std::size_t bodyLength() const override { return spool_.size(); }
  bool storageFull() const override;
  // Both save operations work only on a completed transfer; before that, and for
  // a failed one, they return 0 and write nothing.
  long saveBodyToFile(const std::string& fullPath) override;
  long unzipBodyToFile(const std::string& fullPath) override;
  std::string responseHeader(const std::string& name) const override { return answerHeaders_.get(name); }
  std::uint64_t keepPartialBody(const std::string& partialPath) override;
  std::string savedMd5() const override { return spool_.savedMd5(); }
  std::string releaseBodyFile() override;

  // --- for CurlHttpClient ---
  void setBoundary(std::shared_ptr<const RootBoundary> boundary) { spool_.setBoundary(std::move(boundary)); }
  CURL* easy() const { return easy_; }
  bool cancelled() const { return state_ == State::Cancelled; }
  // Bytes that arrived since the last call, as a progress event's trigger.
  bool takeProgress();
  // The transfer ended with result; reads the status and frees the handle.
  void finish(CURLcode result);
  // Failing before curl took the transfer (setup refused).
  void failSetup(int code, const std::string& message);
  // The client is going away: free the handle without any event.
  void abandon(CURLM* multi);
  // A copy of the callback, so that it may cancel (and so release) itself while
  // it runs; empty once the request is cancelled or has had its final event.
  HttpCallback callback() const { return callback_; }
  void releaseCallback() { callback_ = nullptr; }

 private:
  enum class State { Idle, Running, Completed, Failed, Cancelled };

  bool configure(CurlTransfers& transfers);
  static CURLcode onSslContext(CURL* easy, void* sslContext, void* trust);
  void freeHandle();
  // Under --verbose: method, address, status or curl's error, time and bytes.
  void logFailure(double seconds, std::size_t bytes) const;
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  // At the first body byte of a request that continues a kept body: a 206
  // that starts where the kept bytes end is appended to them. False when
  // they cannot be continued.
  bool continueKeptBody();

  std::weak_ptr<CurlTransfers> transfers_;
  std::shared_ptr<const CaTrust> trust_;  // read by curl while the transfer runs
  std::string url_;
  HttpMethod method_;
  HttpCallback callback_;
  double timeoutSeconds_ = 0;
  int acceptEncoding_ = 0;
  std::vector<std::string> headers_;
  std::string requestBody_;
  BodySpool spool_;
  ResponseHeaders answerHeaders_;
  std::string partialPath_;  // continues the body kept there (resumeBody)
  std::uint64_t partialBytes_ = 0;
  bool bodyStarted_ = false;

  State state_ = State::Idle;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  bool bodyRefused_ = false;
  std::size_t bodyLimit_ = 0;
  bool bodyTooLong_ = false;
  std::uint64_t inflateLimit_ = UINT64_MAX;
  std::size_t reportedBytes_ = 0;
  int status_ = 0;
  int errorCode_ = 0;
  std::string errorMessage_;
};

}  // namespace preflight
