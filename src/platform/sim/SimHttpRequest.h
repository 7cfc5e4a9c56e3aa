#pragma once
// One request of the SimHttpClient. The response fields (status, body, error)
// take the answer's values when its first event is delivered; before that they
// read as an empty response.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "codec/Compression.h"
#include "platform/HttpClient.h"
#include "platform/sim/SimHttpClient.h"

namespace preflight::sim {

class SimHttpRequest : public HttpRequest, public std::enable_shared_from_this<SimHttpRequest> {
 public:
  SimHttpRequest(SimHttpClient& client, std::string url, HttpMethod method, HttpCallback callback);

  const std::string& url() const override { return url_; }
  void setTimeout(double seconds) override { timeout_ = seconds; }
  void setAcceptEncoding(int option) override { acceptEncoding_ = option; }
  void addHeader(const std::string& line) override { headers_.push_back(line); }
  void setBody(std::string body) override { requestBody_ = std::move(body); }
  void setDownloadTarget(const std::string& fullPath) override { downloadTarget_ = fullPath; }
  void setBodyLimit(std::size_t bytes) override { bodyLimit_ = bytes; }
  void setInflateLimit(std::uint64_t maxBytes) override { inflateLimit_ = maxBytes; }
  bool resumeBody(const std::string& partialPath, std::uint64_t offset) override;
  void setSaveDigest(bool on) override { saveDigest_ = on; }
  void start() override;
  void cancel() override;

  int statusCode() const override { return status_; }
  int errorCode() const override { return errorCode_; }
  std::string errorMessage() const override { return errorMessage_; }
  std::string body() override { return body_; }
  std::string takeBody() override { return std::exchange(body_, std::string()); }
  std::size_t bodyLength() const override { return body_.size(); }
  long saveBodyToFile(const std::string& fullPath) override;
  long unzipBodyToFile(const std::string& fullPath) override;
  bool storageFull() const override { return storageFull_; }
  std::string responseHeader(const std::string& name) const override;
  std::uint64_t keepPartialBody(const std::string& partialPath) override;
  std::string savedMd5() const override { return savedMd5_; }

 private:
  friend class SimHttpClient;

  SimHttpClient* client_;  // null once the client is gone
  std::string url_;
  HttpMethod method_;
  HttpCallback callback_;
  double timeout_ = 0;
  int acceptEncoding_ = 0;
  std::vector<std::string> headers_;
  std::string requestBody_;
  std::string downloadTarget_;
  std::size_t bodyLimit_ = 0;
  std::uint64_t inflateLimit_ = kNoInflateLimit;

  std::optional<std::size_t> record_;  // index into the client's records once started
  bool active_ = false;                // started and not yet ended
  SimHttpAnswer answer_;
  bool responded_ = false;
  int status_ = 0;
  int errorCode_ = 0;
  std::string errorMessage_;
  std::string body_;
  bool storageFull_ = false;  // the latest save found the client's storage full
  bool saveDigest_ = false;
  std::string savedMd5_;

  std::string partialPath_;  // a body continued from the bytes kept there
  std::uint64_t partialBytes_ = 0;

  long save(const std::string& fullPath, const std::string& content);
  // As the answer arrives: a 206 that continues the partial body puts the
  // kept bytes in front of it.
  void continueBody();
};

}  // namespace preflight::sim
