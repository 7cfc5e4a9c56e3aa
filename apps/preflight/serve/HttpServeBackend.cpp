// The serve module's HTTP server (see ServeModule.h); linked only into it.
#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ServeModule.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

std::string contentType(const fs::path& file) {
  static const std::pair<const char*, const char*> types[] = {
      {".xml", "application/xml"},   {".txt", "text/plain"}, {".html", "text/html"},
      {".json", "application/json"}, {".png", "image/png"},  {".jpg", "image/jpeg"},
      {".zip", "application/zip"},   {".mp4", "video/mp4"},  {".plist", "application/xml"},
  };
  std::string ext = file.extension().string();
  for (const auto& [e, t] : types) {
    if (ext == e) return t;
  }
  return "application/octet-stream";
}

// Why binding addr:port fails, found by trying it again with a plain socket.
std::string bindFailure(const std::string& addr, int port) {
  std::string where = addr + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(addr.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return "cannot listen on " + where + ": \"" + addr + "\" is no address of this machine";
  int err = 0;
  int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd < 0) {
    err = errno;
  } else {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0) err = errno;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (err == EADDRINUSE)
    return "cannot listen on " + where +
           ": the port is already in use (another server listens there); stop "
           "it, or choose another --port (0 picks a free one)";
  if (err == EACCES)
    return "cannot listen on " + where + ": ports below 1024 need privileges; choose another --port";
  if (err == EADDRNOTAVAIL)
    return "cannot listen on " + where + ": \"" + addr + "\" is no address of this machine";
  return "cannot listen on " + where + (err ? std::string(": ") + std::strerror(err) : std::string());
}

// The validators of a file as it stands: a strong ETag of its size and
// modification time (so a file replaced in place gets a new one) and its
// Last-Modified date. Empty when the file cannot be examined.
struct Validators {
  std::string etag;
  std::string lastModified;
};

Validators validatorsOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx.%lx\"", static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  char date[64];
  std::tm tm{};
  ::gmtime_r(&st.st_mtim.tv_sec, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return {etag, date};
}

bool startsWithAny(const std::string& path, const std::set<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return path.rfind(p, 0) == 0; });
}

class HttpServeBackend : public ServeBackend {
 public:
  HttpServeBackend(const StaticServerOptions& o, fs::path canonicalRoot)
      : options(o), root(std::move(canonicalRoot)) {}
  ~HttpServeBackend() override { stop(); }

  int listen() override;
  void stop() override {
    if (!thread.joinable()) return;
    server.stop();
    thread.join();
  }

 private:
  StaticServerOptions options;
  fs::path root;
  httplib::Server server;
  std::thread thread;
  std::mutex logMutex;

  // Why a request was refused, by request, for its log line.
  std::mutex reasonsMutex;
  std::map<const httplib::Request*, std::string> reasons;

  void refuse(const httplib::Request& req, httplib::Response& res, int status, std::string why) {
    res.status = status;
    std::lock_guard<std::mutex> lock(reasonsMutex);
    reasons[&req] = std::move(why);
  }

  void serveFile(const httplib::Request& req, httplib::Response& res) {
    if (options.notFound.count(req.path)) return refuse(req, res, 404, "listed as missing");
    std::string why;
    auto file = StaticServer::resolve(root, req.path, &why);
    if (!file) return refuse(req, res, 404, why);
    std::error_code ec;
    std::uintmax_t size = fs::file_size(*file, ec);
    auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (ec || !*in) return refuse(req, res, 404, "cannot be read");

    ByteRange range = parseRange(req.get_header_value("Range"), size);
    Validators validators = validatorsOf(*file);
    if (!validators.etag.empty()) {
      res.set_header("ETag", validators.etag);
      res.set_header("Last-Modified", validators.lastModified);
    }
    // A range of another version of the file is no part of this one: the
    // whole file goes out instead.
    if (req.has_header("If-Range")) {
      std::string wanted = req.get_header_value("If-Range");
      if (validators.etag.empty() || (wanted != validators.etag && wanted != validators.lastModified))
        range = ByteRange{};
    }
    // The range is answered here; the library's own range handling (which
    // would keep status 200 and slice again) gets no ranges to work on.
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_header("Accept-Ranges", "bytes");
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return refuse(req, res, 416, "range " + req.get_header_value("Range") + " beyond the end");
    }
    std::uint64_t first = 0, length = size;
    res.status = 200;
    if (range.kind == ByteRange::Kind::Part) {
      first = range.first;
      length = range.last - range.first + 1;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                          std::to_string(range.last) + "/" + std::to_string(size));
    }
    // Streamed in chunks, so a file of any size costs a fixed amount of memory.
    res.set_content_provider(static_cast<std::size_t>(length), contentType(*file),
                             [in, first](std::size_t offset, std::size_t len, httplib::DataSink& sink) {
                               char buf[64 * 1024];
                               in->seekg(static_cast<std::streamoff>(first + offset));
                               std::size_t n = std::min(len, sizeof buf);
                               in->read(buf, static_cast<std::streamsize>(n));
                               if (static_cast<std::size_t>(in->gcount()) != n) return false;
                               return sink.write(buf, n);
                             });
  }

  void logLine(const httplib::Request& req, const httplib::Response& res) {
    if (!options.log) {
      std::lock_guard<std::mutex> lock(reasonsMutex);
      reasons.erase(&req);
      return;
    }
    ServedRequest served{req.method, req.path, res.status, res.body.size(), {}};
    if (res.has_header("Content-Length"))
      served.bytes = res.get_header_value<std::uint64_t>("Content-Length");
    if (req.method == "HEAD") served.bytes = 0;
    {
      std::lock_guard<std::mutex> lock(reasonsMutex);
      auto it = reasons.find(&req);
      if (it != reasons.end()) {
        served.why = std::move(it->second);
        reasons.erase(it);
      } else if (res.status == 416) {
        // The library answers a Range header it cannot parse itself, before any handler.
        served.why = "a Range header this server does not read: " + req.get_header_value("Range");
      }
    }
    std::lock_guard<std::mutex> lock(logMutex);
    options.log(served);
  }
};

int HttpServeBackend::listen() {
  HttpServeBackend& m = *this;
  m.server.Get(".*", [&m](const httplib::Request& req, httplib::Response& res) { m.serveFile(req, res); });
  m.server.Post(".*", [&m](const httplib::Request& req, httplib::Response& res) {
    res.status = startsWithAny(req.path, m.options.acceptPostsUnder) ? 204 : 404;
  });
  m.server.set_logger(
      [&m](const httplib::Request& req, const httplib::Response& res) { m.logLine(req, res); });
  // Without the library's SO_REUSEPORT a second server cannot bind a port that
  // is in use, and requests are never split between two listeners.
  m.server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int port = 0;
  if (m.options.port == 0) {
    port = m.server.bind_to_any_port(m.options.bind);
    if (port <= 0) throw std::runtime_error(bindFailure(m.options.bind, 0));
  } else {
    if (!m.server.bind_to_port(m.options.bind, m.options.port))
      throw std::runtime_error(bindFailure(m.options.bind, m.options.port));
    port = m.options.port;
  }
  m.thread = std::thread([&m] { m.server.listen_after_bind(); });
  return port;
}

std::unique_ptr<ServeBackend> create(const StaticServerOptions& options, const fs::path& canonicalRoot) {
  return std::make_unique<HttpServeBackend>(options, canonicalRoot);
}

}  // namespace
}  // namespace preflight

extern "C" __attribute__((visibility("default"))) const preflight::ServeModule* preflight_serve_module() {
  static const preflight::ServeModule module{&preflight::create};
  return &module;
}
