#pragma once
// The one curl multi handle of a client and the requests it carries. Keeping a
// request here is what keeps it alive while its transfer runs. Shared between
// the client and its requests (weakly), so a request outliving its client can
// still be cancelled safely. Engine thread only.
#include <curl/curl.h>

#include <memory>
#include <vector>

#include "platform/desktop/CaTrust.h"

namespace preflight {

class CurlHttpRequest;

class CurlTransfers {
 public:
  CurlTransfers();
  ~CurlTransfers();
  CurlTransfers(const CurlTransfers&) = delete;
  CurlTransfers& operator=(const CurlTransfers&) = delete;

  CURLM* multi() const { return multi_; }
  // Adds the easy handle to the multi handle; false when curl refuses it.
  bool add(CURL* easy, std::shared_ptr<CurlHttpRequest> request);
  // Takes the transfer out of the multi handle and hands back its request
  // (null when the handle is not carried here).
  std::shared_ptr<CurlHttpRequest> remove(CURL* easy);
  const std::vector<std::shared_ptr<CurlHttpRequest>>& requests() const { return requests_; }
  // A request whose transfer could not be set up; its "failed" event goes out
  // with the next pump, never from inside start().
  void refuse(std::shared_ptr<CurlHttpRequest> request) { refused_.push_back(std::move(request)); }
  std::vector<std::shared_ptr<CurlHttpRequest>> takeRefused() { return std::move(refused_); }
  bool hasRefused() const { return !refused_.empty(); }

  // Easy handles are kept for the next request instead of being freed and
  // made again: a handle that carried a transfer is reset (no option, no
  // pointer into its old request survives) but keeps its buffers. Null when
  // curl cannot make one.
  CURL* takeEasy();
  // A handle no transfer carries any more (out of the multi handle).
  void giveBack(CURL* easy);
  // What requests trust beside the system's; null for the system's alone.
  void setTrust(std::shared_ptr<const CaTrust> trust) { trust_ = std::move(trust); }
  const std::shared_ptr<const CaTrust>& trust() const { return trust_; }

 private:
  std::shared_ptr<const CaTrust> trust_;
  static constexpr std::size_t kIdleHandles = 16;

  CURLM* multi_;
  std::vector<CURL*> idle_;
  std::vector<std::shared_ptr<CurlHttpRequest>> requests_;
  std::vector<std::shared_ptr<CurlHttpRequest>> refused_;
};

}  // namespace preflight
