#pragma once
// An HTTP server on 127.0.0.1 at a free port, running in its own thread for the
// life of the object. Handlers that must hang (time-outs, cancels) wait on
// hold() and are let go when the test ends, so no test can hang on them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace preflight::testing {

// A loopback port that was free a moment ago: nothing listens there (another
// program may take it before a caller binds it).
inline int unusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class LoopbackServer {
 public:
  // Routes are added through server() before the first request; an SSLServer
  // can be passed in for https.
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                          std::string scheme = "http")
      : server_(std::move(server)), scheme_(std::move(scheme)) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (port_ <= 0 || !server_->is_running()) ADD_FAILURE() << "the loopback server did not start";
  }
  ~LoopbackServer() {
    release();
    server_->stop();
    thread_.join();
  }

  httplib::Server& server() { return *server_; }
  std::string url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Blocks a handler until release() or the bound, whichever comes first.
  void hold(std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, bound, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

  // Client ports seen by handlers that call note(): one port per connection.
  void note(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    ports_.insert(req.remote_port);
  }
  std::size_t connectionsSeen() {
    std::lock_guard lock(mutex_);
    return ports_.size();
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  std::set<int> ports_;
};

}  // namespace preflight::testing
