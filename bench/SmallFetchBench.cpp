// The engine thread's cost of one small file: its request set up, its body
// received and, in the second benchmark, saved to disk the way a download is
// (spooled beside its target, made durable and renamed). Five requests are
// kept in flight against a loopback server on another thread, as the download
// slots do; the CPU time is the engine thread's own, so the server's share is
// not in it.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/CurlHttpClient.h"
#include "platform/posix/SystemClock.h"

namespace preflight {
namespace {

constexpr int kInFlight = 5;
constexpr int kFilesPerRound = 200;

// A keep-alive HTTP server on loopback answering every request with the same
// 4 KiB in one write, on one thread: as quick as a server can be, so the
// client's share is what the rounds show.
class Server {
 public:
  Server() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len) != 0)
      return;
    port_ = ntohs(at.sin_port);
    std::string body(4096, 'x');
    answer_ =
        "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
    thread_ = std::thread([this] { serve(); });
  }
  ~Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  bool ok() const { return port_ != 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }

 private:
  struct Connection {
    int fd;
    std::string in;
  };
  void serve() {
    std::vector<Connection> conns;
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto& c : conns) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        int one = 1;
        if (fd >= 0 && ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0)
          conns.push_back({fd, ""});
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Connection& c = conns[i - 1];
        char buf[4096];
        ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          continue;
        }
        c.in.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = c.in.find("\r\n\r\n")) != std::string::npos;) {
          c.in.erase(0, end + 4);
          if (::write(c.fd, answer_.data(), answer_.size()) != static_cast<ssize_t>(answer_.size())) break;
        }
      }
      std::erase_if(conns, [](const Connection& c) { return c.fd < 0; });
    }
    for (auto& c : conns) ::close(c.fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::string answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Fetches kFilesPerRound files, kInFlight at a time; with a folder, each body
// goes to "<folder>/f<i>" (and replaces the previous round's file). False when
// a file did not arrive whole.
bool fetchRound(CurlHttpClient& client, SystemClock& clock, const std::string& url,
                const std::string& folder) {
  int started = 0;
  int finished = 0;
  bool ok = true;
  std::function<void()> startNext = [&] {
    int i = started++;
    std::string target = folder.empty() ? std::string() : folder + "/f" + std::to_string(i % 1000);
    auto request =
        client.createRequest(url, HttpMethod::Get, [&, target](const std::string& event, HttpRequest& r) {
          if (event == "progress") return;
          bool saved = event == "completed" && r.statusCode() == 200 &&
                       (target.empty() ? r.bodyLength() == 4096 : r.saveBodyToFile(target) == 4096);
          ok = ok && saved;
          ++finished;
          if (started < kFilesPerRound) startNext();
        });
    if (!target.empty()) request->setDownloadTarget(target);
    request->setTimeout(10);
    request->start();
  };
  for (int i = 0; i < kInFlight; ++i) startNext();
  while (finished < kFilesPerRound) {
    client.pump();
    client.waitUntil(clock.now() + 0.01);
  }
  return ok;
}

void fetchFiles(benchmark::State& state, bool save) {
  Server server;
  if (!server.ok()) {
    state.SkipWithError("no loopback server");
    return;
  }
  SystemClock clock;
  CurlHttpClient client(clock);
  std::string folder;
  if (save) {
    folder =
        (std::filesystem::temp_directory_path() / ("pf-fetch-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
  }
  for (auto _ : state) {
    if (!fetchRound(client, clock, server.url(), folder)) {
      state.SkipWithError("a file did not arrive whole");
      break;
    }
  }
  if (save) std::filesystem::remove_all(folder);
  // Engine-thread CPU seconds per file.
  state.counters["cpu_per_file"] = benchmark::Counter(
      kFilesPerRound, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SmallFileRequests(benchmark::State& state) { fetchFiles(state, false); }
BENCHMARK(BM_SmallFileRequests)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SmallFileRequestsSaved(benchmark::State& state) { fetchFiles(state, true); }
BENCHMARK(BM_SmallFileRequestsSaved)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace preflight
