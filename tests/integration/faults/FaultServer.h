#pragma once
// A loopback HTTP server that serves a published site (area-list documents,
// version folders) from disk and breaks a seeded share of the requests for
// resource files, the way real mirrors and networks do: connections closed
// before or in the middle of a body, 500, 503, 408, 429 and 304 answers,
// bodies shorter or longer than the file, zlib streams cut short, and stalls
// (half the body, then a byte now and then, for longer than the launch's
// download time-out allows, at most kStallMs).
//
// Seeded and bounded: whether the n-th request for a path is broken, and how,
// depends only on the seed, the path and n, so a run's faults do not depend
// on the order in which slots ask; and no path is broken more than
// kMaxFaultsInARow times in a row, so every update can finish.
//
// Chosen paths can be given a hostile body instead (serveHostile): a body of
// any length made of a repeated pattern, raw or as one zlib stream of it,
// generated as it is sent and never held whole, so a 2 GiB answer costs the
// server what the client reads of it.
//
// With serveRanges(true) it also serves resource files the way a server that
// supports resuming does: each with a strong ETag, and "Range: bytes=N-" with
// a matching If-Range answered with 206 and the rest (the faults above apply
// to such answers too); and it cuts the first answer of every file of at
// least 1 MiB half-way, so a client that continues it asks for a range.
//
// It can also end a launch: armKill() sends SIGKILL to a process when the
// given resource request arrives (optionally a seeded few milliseconds
// later), so a kill lands at a reproducible point of an update.
//
// Threads: httplib's workers; every member below takes the lock. The server
// stops with the object.
#include <httplib.h>
#include <signal.h>
#include <sys/types.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace preflight::testing {

enum class Fault {
  None,
  ClosedBeforeBody,
  CutMidBody,
  Status500,
  Status503,
  Status408,
  Status429,
  Status304,
  ShortBody,
  LongBody,
  Stall
};
inline constexpr int kFaultKinds = 10;  // the kinds after None

struct HostileBody {
  std::string pattern;  // repeated to make the body
  std::uint64_t bytes;  // the body's length (before compressing)
  bool compressed;      // sent as one zlib stream of those bytes
};

class FaultServer {
 public:
  static constexpr int kMaxFaultsInARow = 3;
  static constexpr int kStallMs = 5000;

  FaultServer(std::filesystem::path site, std::uint64_t seed) : site_(std::move(site)), seed_(seed) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FaultServer() {
    server_.stop();
    thread_.join();
  }
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool running() const { return port_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The share of resource requests to break, 0 to 1.
  void setFaultRate(double rate) {
    std::lock_guard lock(mutex_);
    rate_ = rate;
  }
  // Kills pid when the request-th resource request from now on arrives,
  // after delayMs milliseconds.
  void armKill(pid_t pid, int request, int delayMs) {
    std::lock_guard lock(mutex_);
    killPid_ = pid;
    requestsSinceArm_ = 0;
    killAt_ = request;
    killDelayMs_ = delayMs;
  }
  void disarm() {
    std::lock_guard lock(mutex_);
    killPid_ = 0;
  }
  std::uint64_t faultsInjected() {
    std::lock_guard lock(mutex_);
    return faults_;
  }
  std::uint64_t faultsOf(Fault kind) {
    std::lock_guard lock(mutex_);
    return byKind_[kind];
  }
  // From now on the path (as requested, "/1.1.0/res/a.png") is answered with
  // the body.
  void serveHostile(const std::string& path, HostileBody body) {
    std::lock_guard lock(mutex_);
    hostile_[path] = std::move(body);
  }
  std::uint64_t hostileRequests() {
    std::lock_guard lock(mutex_);
    return hostileRequests_;
  }
  std::uint64_t resourceRequests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void serveRanges(bool on) {
    std::lock_guard lock(mutex_);
    ranges_ = on;
  }
  // Range requests answered with the rest of the file (206).
  std::uint64_t rangesAnswered() {
    std::lock_guard lock(mutex_);
    return rangesAnswered_;
  }

 private:
  static std::uint64_t mix(std::uint64_t x) {  // splitmix64's finaliser
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }

  // Resource files: below a version folder, and not its manifest.
  static bool isResource(const std::string& path) {
    if (path.find("/serverlist/") == 0) return false;
    std::string name = path.substr(path.rfind('/') + 1);
    return !(name.rfind("md5", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".zip");
  }

  Fault decide(const std::string& path) {
    int attempt = attempts_[path]++;
    int& inARow = inARow_[path];
    std::uint64_t h =
        mix(seed_ ^ mix(std::hash<std::string>{}(path)) ^ mix(static_cast<std::uint64_t>(attempt) + 1));
    double u = static_cast<double>(h >> 11) / 9007199254740992.0;
    if (u >= rate_ || inARow >= kMaxFaultsInARow) {
      inARow = 0;
      return Fault::None;
    }
    ++inARow;
    ++faults_;
    Fault kind = static_cast<Fault>(1 + mix(h) % kFaultKinds);
    ++byKind_[kind];
    return kind;
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path;
    if (path.find("..") != std::string::npos) {
      res.status = 404;
      return;
    }
    {
      std::unique_lock lock(mutex_);
      auto hostile = hostile_.find(path);
      if (hostile != hostile_.end()) {
        HostileBody body = hostile->second;
        ++hostileRequests_;
        lock.unlock();
        serveHostileBody(res, body);
        return;
      }
    }
    std::ifstream in(site_ / path.substr(1), std::ios::binary);
    if (!in || std::filesystem::is_directory(site_ / path.substr(1))) {
      res.status = 404;
      return;
    }
    std::string body(std::istreambuf_iterator<char>(in), {});
    Fault fault = Fault::None;
    if (isResource(path)) {
      pid_t victim = 0;
      int delay = 0;
      {
        std::lock_guard lock(mutex_);
        ++requests_;
        bool first = attempts_[path] == 0;
        fault = decide(path);
        if (ranges_) {
          const_cast<httplib::Request&>(req).ranges.clear();  // answered here
          if (answerRange(req, res, body)) {
            ++rangesAnswered_;
          } else if (first && body.size() >= (1u << 20)) {
            fault = Fault::CutMidBody;
          }
        }
        if (killPid_ > 0 && ++requestsSinceArm_ == killAt_) {
          victim = killPid_;
          delay = killDelayMs_;
          killPid_ = 0;
        }
      }
      if (victim > 0) {
        // The kill is the fault being injected here, at a seeded moment.
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(victim, SIGKILL);
      }
    }
    serve(res, std::move(body), fault);
  }

  static void serveHostileBody(httplib::Response& res, const HostileBody& hostile) {
    auto chunk = std::make_shared<std::string>();
    while (chunk->size() < 64 * 1024) *chunk += hostile.pattern;
    if (!hostile.compressed) {
      res.set_content_provider(hostile.bytes, "application/octet-stream",
                               [chunk, pattern = hostile.pattern.size()](
                                   std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 std::size_t at = offset % pattern;
                                 return sink.write(chunk->data() + at, std::min(length, chunk->size() - at));
                               });
      return;
    }
    // Deflated as it goes: each call feeds the next slice of the pattern.
    struct Deflater {
      z_stream zs{};
      std::uint64_t fed = 0;
      Deflater() { deflateInit(&zs, Z_BEST_COMPRESSION); }
      ~Deflater() { deflateEnd(&zs); }
    };
    auto z = std::make_shared<Deflater>();
    res.set_chunked_content_provider(
        "application/octet-stream", [z, chunk, hostile](std::size_t, httplib::DataSink& sink) {
          char out[64 * 1024];
          std::size_t pattern = hostile.pattern.size();
          std::size_t at = z->fed % pattern;
          std::uint64_t left = hostile.bytes - z->fed;
          std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk->size() - at));
          z->zs.next_in = reinterpret_cast<Bytef*>(chunk->data() + at);
          z->zs.avail_in = static_cast<uInt>(n);
          z->fed += n;
          int flush = z->fed == hostile.bytes ? Z_FINISH : Z_NO_FLUSH;
          int rc = Z_OK;
          do {
            z->zs.next_out = reinterpret_cast<Bytef*>(out);
            z->zs.avail_out = sizeof out;
            rc = deflate(&z->zs, flush);
            std::size_t produced = sizeof out - z->zs.avail_out;
            if (produced > 0 && !sink.write(out, produced)) return false;
          } while (z->zs.avail_out == 0);
          if (rc == Z_STREAM_END) sink.done();
          return true;
        });
  }

  // Sets the ETag; for "bytes=N-" with If-Range naming it, makes body the
  // rest from N and the answer a 206. True when it did.
  static bool answerRange(const httplib::Request& req, httplib::Response& res, std::string& body) {
    std::string etag =
        "\"" + std::to_string(std::hash<std::string>{}(body)) + "-" + std::to_string(body.size()) + "\"";
    res.set_header("ETag", etag);
    std::string range = req.get_header_value("Range");
    if (!range.starts_with("bytes=") || !range.ends_with("-") || req.get_header_value("If-Range") != etag)
      return false;
    std::size_t from = std::strtoull(range.c_str() + 6, nullptr, 10);
    if (from == 0 || from >= body.size()) return false;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                                        "/" + std::to_string(body.size()));
    body.erase(0, from);
    return true;
  }

  static void serve(httplib::Response& res, std::string body, Fault fault) {
    switch (fault) {
      case Fault::None:
        res.set_content(std::move(body), "application/octet-stream");
        return;
      case Fault::Status500:
      case Fault::Status503:
      case Fault::Status408:
      case Fault::Status429:
        res.status = fault == Fault::Status500   ? 500
                     : fault == Fault::Status503 ? 503
                     : fault == Fault::Status408 ? 408
                                                 : 429;
        res.set_content("try again later", "text/plain");
        return;
      case Fault::Status304:
        res.status = 304;
        return;
      case Fault::ShortBody:
        // Content-Length agrees with the bytes sent, but they are not the file.
        body.resize(body.size() / 2);
        res.set_content(std::move(body), "application/octet-stream");
        return;
      case Fault::LongBody:
        res.set_content(body + std::string(body.size() / 2 + 1, 'x'), "application/octet-stream");
        return;
      case Fault::Stall: {
        // Half the body, then a byte every 100 ms: slower than any time-out
        // the launch allows, and over once the client has gone.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(
            shared->size(), "application/octet-stream",
            [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              std::size_t half = shared->size() / 2;
              if (offset < half) return sink.write(shared->data() + offset, half - offset);
              auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallMs);
              for (std::size_t at = offset; at < shared->size() && std::chrono::steady_clock::now() < until;
                   ++at) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!sink.write(shared->data() + at, 1)) return false;
              }
              return false;
            });
        return;
      }
      case Fault::ClosedBeforeBody:
      case Fault::CutMidBody: {
        // The header promises the whole file; the connection closes early.
        std::size_t keep = fault == Fault::ClosedBeforeBody ? 0 : body.size() / 2;
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(shared->size(), "application/octet-stream",
                                 [shared, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset < keep) sink.write(shared->data() + offset, keep - offset);
                                   return false;
                                 });
        return;
      }
    }
  }

  std::filesystem::path site_;
  std::uint64_t seed_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  double rate_ = 0;
  std::map<std::string, int> attempts_, inARow_;
  std::map<Fault, std::uint64_t> byKind_;
  std::map<std::string, HostileBody> hostile_;
  std::uint64_t hostileRequests_ = 0;
  std::uint64_t faults_ = 0, requests_ = 0;
  std::uint64_t rangesAnswered_ = 0;
  bool ranges_ = false;
  pid_t killPid_ = 0;
  int killAt_ = 0, requestsSinceArm_ = 0, killDelayMs_ = 0;
};

}  // namespace preflight::testing
