#include "StaticServer.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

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

bool startsWithAny(const std::string& path, const std::set<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return path.rfind(p, 0) == 0; });
}

}  // namespace

struct StaticServer::Impl {
  StaticServerOptions options;
  fs::path root;
  httplib::Server server;
  std::thread thread;
  std::mutex logMutex;

  void serveFile(const httplib::Request& req, httplib::Response& res) {
    if (options.notFound.count(req.path)) {
      res.status = 404;
      return;
    }
    auto file = resolve(root, req.path);
    std::error_code ec;
    std::uintmax_t size = file ? fs::file_size(*file, ec) : 0;
    if (!file || ec) {
      res.status = 404;
      return;
    }
    auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (!*in) {
      res.status = 404;
      return;
    }
    res.status = 200;
    // Streamed in chunks, so a file of any size costs a fixed amount of memory.
    res.set_content_provider(static_cast<std::size_t>(size), contentType(*file),
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               char buf[64 * 1024];
                               in->seekg(static_cast<std::streamoff>(offset));
                               std::size_t n = std::min(length, sizeof buf);
                               in->read(buf, static_cast<std::streamsize>(n));
                               if (static_cast<std::size_t>(in->gcount()) != n) return false;
                               return sink.write(buf, n);
                             });
  }

  void logLine(const httplib::Request& req, const httplib::Response& res) {
    if (!options.log) return;
    std::size_t bytes = res.body.size();
    if (res.has_header("Content-Length")) bytes = res.get_header_value<std::uint64_t>("Content-Length");
    if (req.method == "HEAD") bytes = 0;
    std::string line =
        req.method + " " + req.path + " " + std::to_string(res.status) + " " + std::to_string(bytes);
    std::lock_guard<std::mutex> lock(logMutex);
    options.log(line);
  }
};

StaticServer::StaticServer(StaticServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

StaticServer::~StaticServer() { stop(); }

std::optional<fs::path> StaticServer::resolve(const fs::path& canonicalRoot, const std::string& requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  if (requestPath.find('\0') != std::string::npos) return std::nullopt;
  fs::path rel;
  std::size_t start = 1;
  while (start <= requestPath.size()) {
    std::size_t end = requestPath.find('/', start);
    if (end == std::string::npos) end = requestPath.size();
    std::string seg = requestPath.substr(start, end - start);
    if (seg == "..") return std::nullopt;
    if (!seg.empty() && seg != ".") rel /= seg;
    start = end + 1;
  }
  if (rel.empty()) return std::nullopt;
  std::error_code ec;
  fs::path file = fs::canonical(canonicalRoot / rel, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  auto [r, f] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), file.begin(), file.end());
  if (r != canonicalRoot.end()) return std::nullopt;
  return file;
}

int StaticServer::start() {
  Impl& m = *impl_;
  std::error_code ec;
  if (!fs::is_directory(m.options.root, ec))
    throw std::runtime_error("\"" + m.options.root.string() + "\" is not a directory");
  m.root = fs::canonical(m.options.root);
  m.server.Get(".*", [&m](const httplib::Request& req, httplib::Response& res) { m.serveFile(req, res); });
  m.server.Post(".*", [&m](const httplib::Request& req, httplib::Response& res) {
    res.status = startsWithAny(req.path, m.options.acceptPostsUnder) ? 204 : 404;
  });
  m.server.set_logger(
      [&m](const httplib::Request& req, const httplib::Response& res) { m.logLine(req, res); });
  if (m.options.port == 0) {
    port_ = m.server.bind_to_any_port(m.options.bind);
    if (port_ <= 0) throw std::runtime_error("cannot listen on " + m.options.bind);
  } else {
    if (!m.server.bind_to_port(m.options.bind, m.options.port))
      throw std::runtime_error("cannot listen on " + m.options.bind + ":" + std::to_string(m.options.port));
    port_ = m.options.port;
  }
  m.thread = std::thread([&m] { m.server.listen_after_bind(); });
  return port_;
}

void StaticServer::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace preflight
