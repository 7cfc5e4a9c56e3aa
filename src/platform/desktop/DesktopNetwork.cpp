/*
 * Answers whether the machine is online, what kind of link it has and whether a host name
 * resolves. The interface lister and the resolver are passed in as functions, with the system's
 * own as defaults. An override is consulted before the interfaces are read, and a lookup is waited
 * for only up to the time-out.
 */
#include "platform/desktop/DesktopNetwork.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace preflight {
namespace {

// An IPv4 loopback address passes here; internetAvailable() rules it out by the interface's
// loopback flag. An entry may come without an address, hence the null check.
bool routableAddress(const sockaddr* sa) {
  if (!sa) return false;
  if (sa->sa_family == AF_INET) {
    auto addr = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
    return (addr >> 16) != 0xA9FE;  // 169.254/16: self-assigned, no network behind it
  }
  if (sa->sa_family == AF_INET6) {
    auto* a = &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    return !IN6_IS_ADDR_LINKLOCAL(a) && !IN6_IS_ADDR_LOOPBACK(a);
  }
  return false;
}

}  // namespace

DesktopNetwork::DesktopNetwork() : DesktopNetwork(&systemInterfaces, &systemResolves) {}

DesktopNetwork::DesktopNetwork(InterfaceLister interfaces, Resolver resolver,
                               std::chrono::milliseconds lookupTimeout)
    : interfaces_(std::move(interfaces)), resolver_(std::move(resolver)), lookupTimeout_(lookupTimeout) {}

std::optional<NetworkOverride> DesktopNetwork::parseOverride(std::string_view text) {
  if (text == "wifi") return NetworkOverride::Wifi;
  if (text == "mobile") return NetworkOverride::Mobile;
  if (text == "offline") return NetworkOverride::Offline;
  return std::nullopt;
}

std::vector<NetworkInterface> DesktopNetwork::systemInterfaces() {
  std::vector<NetworkInterface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  // getifaddrs gives one entry per address; fold them per interface.
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    auto found = std::find_if(out.begin(), out.end(), [&](auto& i) { return i.name == it->ifa_name; });
    if (found == out.end()) {
      out.push_back({it->ifa_name});
      // push_back may move the elements, so the iterator is taken anew.
      found = out.end() - 1;
    }
    found->up = found->up || ((it->ifa_flags & IFF_UP) && (it->ifa_flags & IFF_RUNNING));
    found->loopback = found->loopback || (it->ifa_flags & IFF_LOOPBACK);
    found->routable = found->routable || routableAddress(it->ifa_addr);
  }
  freeifaddrs(list);
  return out;
}

bool DesktopNetwork::systemResolves(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
  // The result list is freed here, as just the return code matters.
  if (result) freeaddrinfo(result);
  return rc == 0;
}

bool DesktopNetwork::internetAvailable() {
  switch (override_) {
    case NetworkOverride::Wifi:
    case NetworkOverride::Mobile:
      return true;
    case NetworkOverride::Offline:
      return false;
    case NetworkOverride::None:
      break;
  }
  auto list = interfaces_();
  // One interface has to meet all three conditions by itself.
  return std::any_of(list.begin(), list.end(), [](auto& i) { return i.up && !i.loopback && i.routable; });
}

int DesktopNetwork::connectionStatus() {
  // Checked first because internetAvailable() answers true for both Wifi and Mobile and could not
  // tell them apart.
  if (override_ == NetworkOverride::Mobile) return kMobile;
  return internetAvailable() ? kWifi : kNotConnected;
}

bool DesktopNetwork::hostReachable(const std::string& host) {
  if (host.empty() || override_ == NetworkOverride::Offline) return false;
  // The lookup cannot be interrupted, so it runs on a thread of its own that
  // owns its half of the shared state; a slow one is left to finish alone.
  struct Lookup {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool found = false;
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    // Everything is captured by value, so a lookup that outlasts the wait touches neither this
    // object nor the caller's string.
    std::thread([lookup, host, resolve = resolver_] {
      bool found = resolve(host);
      std::lock_guard lock(lookup->mutex);
      lookup->found = found;
      lookup->done = true;
      lookup->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread to be had: as good as no answer
  }
  std::unique_lock lock(lookup->mutex);
  // The predicate is tested under the lock before waiting, so an answer that came earlier is not
  // missed. A time-out returns false.
  return lookup->cv.wait_for(lock, lookupTimeout_, [&] { return lookup->done; }) && lookup->found;
}

}  // namespace preflight
