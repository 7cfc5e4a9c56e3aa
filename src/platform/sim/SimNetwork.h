#pragma once
// Network status as a test sets it. Every host is reachable unless the test
// names the reachable ones. Engine thread only.
#include <optional>
#include <set>
#include <string>

#include "platform/Network.h"

namespace preflight::sim {

class SimNetwork : public Network {
 public:
  bool internetAvailable() override { return internet_; }
  int connectionStatus() override { return status_; }
  bool hostReachable(const std::string& host) override { return !reachable_ || reachable_->count(host) > 0; }

  void setInternet(bool on) { internet_ = on; }
  void setConnectionStatus(int status) { status_ = status; }
  // From now on only the hosts named here are reachable.
  void setReachableHosts(std::set<std::string> hosts) { reachable_ = std::move(hosts); }

 private:
  bool internet_ = true;
  int status_ = kWifi;
  std::optional<std::set<std::string>> reachable_;
};

}  // namespace preflight::sim
