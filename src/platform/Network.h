#pragma once
// Network status. Engine thread only.
#include <string>

namespace preflight {

// Connection status values as the platform reports them; 1 means Wi-Fi.
enum ConnectionStatus : int { kNotConnected = 0, kWifi = 1, kMobile = 2 };

class Network {
 public:
  virtual ~Network() = default;
  virtual bool internetAvailable() = 0;
  virtual int connectionStatus() = 0;
  virtual bool hostReachable(const std::string& host) = 0;
};

}  // namespace preflight
