#pragma once
// A static file server for trying a release locally (`preflight serve`) and for
// the demo's hosts and mirrors.
//
// Threads: start() serves on a background thread with a pool of workers; the
// log sink is called from those workers, one call at a time (a lock orders
// them), once per request, after the answer went out. stop() and the
// destructor wait for the workers to finish.
//
// Only files below the root are served: a request path with a ".." segment, a
// NUL byte, or one that resolves (through symlinks too) outside the root gets
// 404, like a missing file or a directory; the log line says which. No
// listings. Files carry a strong ETag (size and modification time) and
// Last-Modified. A single byte range is answered with 206 and Content-Range,
// one that starts past the end with 416; with an If-Range that names neither
// of the file's validators the whole file is sent (200). The port is bound exclusively: a port in
// use is refused, with a message that says so.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace preflight {

// One request a server answered: what the log line and the demo's tally are made of.
struct ServedRequest {
  std::string method, path;
  int status = 0;
  std::uint64_t bytes = 0;  // of the body sent; 0 for HEAD
  std::string why;          // for a refused request, why; else empty
  // "GET /path 200 123", with " (why)" for a refused request.
  std::string line() const;
};

struct StaticServerOptions {
  std::filesystem::path root;
  std::string bind = "127.0.0.1";
  int port = 8080;  // 0: any free port
  // Request paths (without the query) answered with 404 whatever the root holds:
  // a mirror that lacks a file.
  std::set<std::string> notFound;
  // Paths under which POSTs are accepted and answered 204 (the body is dropped):
  // a stand-in for a report service.
  std::set<std::string> acceptPostsUnder;
  // Called once per request, after the answer went out (ServedRequest::line
  // is its log line).
  std::function<void(const ServedRequest& request)> log;
};

// What a Range header asks of a file of `size` bytes. Only one range of bytes
// is answered with 206; several ranges, another unit or bad syntax are passed
// over (the whole file, 200, as a server may); a range that starts at or past
// the end is Unsatisfiable (416).
struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0, last = 0;  // inclusive, with Part
};
ByteRange parseRange(const std::string& header, std::uint64_t size);

class StaticServer {
 public:
  explicit StaticServer(StaticServerOptions options);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  // Binds and starts serving; returns the port. Throws std::runtime_error when
  // the root is no directory or the address cannot be bound.
  int start();
  void stop();
  int port() const { return port_; }

  // The file a request path maps to, or nullopt when it is not served (and
  // then, when why is given, the reason for the log).
  static std::optional<std::filesystem::path> resolve(const std::filesystem::path& canonicalRoot,
                                                      const std::string& requestPath,
                                                      std::string* why = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace preflight
