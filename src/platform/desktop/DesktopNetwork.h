#pragma once
// Network status read from the machine. Internet counts as available when an
// interface other than loopback is up and running with an address that is not
// link-local. On a desktop every such link, wired or wireless, reports Wi-Fi
// (status 1): a desktop's link is taken as unmetered, so the launcher never asks
// before a download; a metered link is declared with the "mobile" override.
// Host reachability is a name lookup bounded by a short time-out. Engine thread
// only; the lookup runs on a helper thread that is left behind when it is slow.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Network.h"

namespace preflight {

// What the command line or a test imposes instead of the machine's state.
enum class NetworkOverride { None, Wifi, Mobile, Offline };

struct NetworkInterface {
  std::string name;
  bool up = false;  // administratively up and running
  bool loopback = false;
  bool routable = false;  // has an IPv4 or IPv6 address that is not link-local
};

class DesktopNetwork : public Network {
 public:
  using InterfaceLister = std::function<std::vector<NetworkInterface>()>;
  // Answers whether the name resolves; may block, runs off the engine thread.
  using Resolver = std::function<bool(const std::string& host)>;

  DesktopNetwork();
  DesktopNetwork(InterfaceLister interfaces, Resolver resolver,
                 std::chrono::milliseconds lookupTimeout = std::chrono::seconds(2));

  // "wifi", "mobile" or "offline"; nullopt for anything else.
  static std::optional<NetworkOverride> parseOverride(std::string_view text);
  void setOverride(NetworkOverride o) { override_ = o; }

  bool internetAvailable() override;
  int connectionStatus() override;
  // False for an empty name, when offline, when the lookup fails, and when it
  // has not answered within the time-out.
  bool hostReachable(const std::string& host) override;

  // The machine's interfaces (getifaddrs).
  static std::vector<NetworkInterface> systemInterfaces();
  // getaddrinfo, any address family.
  static bool systemResolves(const std::string& host);

 private:
  InterfaceLister interfaces_;
  Resolver resolver_;
  std::chrono::milliseconds lookupTimeout_;
  NetworkOverride override_ = NetworkOverride::None;
};

}  // namespace preflight
