/*
 * Owns the multi handle, a small stock of idle easy handles and the list that keeps running
 * requests alive. A handle goes from takeEasy() through add() and remove() to giveBack(), and must
 * be out of the multi handle before it is given back.
 */
#include "platform/desktop/CurlTransfers.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "platform/desktop/CurlHttpRequest.h"

namespace preflight {

CurlTransfers::CurlTransfers() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("curl_multi_init failed");
}

CurlTransfers::~CurlTransfers() {
  // Requests may outlive the client: detach them so they never touch this handle.
  auto left = std::move(requests_);
  // Each abandon() takes its handle out of multi_, so this must run before curl_multi_cleanup().
  for (auto& r : left) r->abandon(multi_);
  for (CURL* easy : idle_) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi_);
}

CURL* CurlTransfers::takeEasy() {
  if (idle_.empty()) return curl_easy_init();
  CURL* easy = idle_.back();
  idle_.pop_back();
  return easy;
}

void CurlTransfers::giveBack(CURL* easy) {
  if (idle_.size() >= kIdleHandles) {
    curl_easy_cleanup(easy);
    return;
  }
  curl_easy_reset(easy);
  idle_.push_back(easy);
}

bool CurlTransfers::add(CURL* easy, std::shared_ptr<CurlHttpRequest> request) {
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return false;
  // Listed only once curl has accepted the handle, so a refused request leaves no entry.
  requests_.push_back(std::move(request));
  return true;
}

std::shared_ptr<CurlHttpRequest> CurlTransfers::remove(CURL* easy) {
  auto it = std::find_if(requests_.begin(), requests_.end(), [&](auto& r) { return r->easy() == easy; });
  if (it == requests_.end()) return nullptr;
  curl_multi_remove_handle(multi_, easy);
  // Moved out before the erase, so the request lives on for the caller.
  auto request = std::move(*it);
  requests_.erase(it);
  return request;
}

}  // namespace preflight
