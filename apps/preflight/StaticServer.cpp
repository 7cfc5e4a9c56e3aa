/*
 * Decides which file a request path names and which bytes a Range header asks for, and leaves
 * sockets and threads to a backend made by the serve module. Constructing a server only stores its
 * options; start() checks the root, loads the module, creates the backend and records the bound
 * port. resolve and parseRange use no server state, so they work without a started server.
 */
#include "StaticServer.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "ServeModule.h"

namespace preflight {
namespace fs = std::filesystem;

std::string ServedRequest::line() const {
  std::string out = method + " " + path + " " + std::to_string(status) + " " + std::to_string(bytes);
  if (!why.empty()) out += " (" + why + ")";
  return out;
}

ByteRange parseRange(const std::string& header, std::uint64_t size) {
  ByteRange ignore;  // serve the whole file: no header, another unit, several ranges or bad syntax
  const std::string unit = "bytes=";
  if (header.size() <= unit.size() || header.compare(0, unit.size(), unit) != 0) return ignore;
  std::string_view range(header);
  range.remove_prefix(unit.size());
  while (!range.empty() && (range.front() == ' ' || range.front() == '\t')) range.remove_prefix(1);
  while (!range.empty() && (range.back() == ' ' || range.back() == '\t')) range.remove_suffix(1);
  if (range.find(',') != std::string_view::npos) return ignore;
  auto dash = range.find('-');
  if (dash == std::string_view::npos) return ignore;
  // The whole text must be digits that fit 64 bits; a sign, a stray character or an overflow makes
  // the header count as bad syntax.
  auto number = [](std::string_view t, std::uint64_t& out) {
    if (t.empty()) return false;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
  };
  std::uint64_t a = 0, b = 0;
  std::string_view left = range.substr(0, dash), right = range.substr(dash + 1);
  ByteRange r;
  r.kind = ByteRange::Kind::Part;
  if (left.empty()) {  // the last b bytes
    if (!number(right, b)) return ignore;
    if (b == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable, 0, 0};
    // For 1000 bytes, "bytes=-200" gives 800 to 999; "bytes=-5000" asks for more than there is and
    // gives 0 to 999.
    r.first = b >= size ? 0 : size - b;
    r.last = size - 1;
    return r;
  }
  if (!number(left, a)) return ignore;
  if (right.empty()) {
    b = size == 0 ? 0 : size - 1;
  } else if (!number(right, b) || b < a) {
    return ignore;
  }
  if (a >= size) return {ByteRange::Kind::Unsatisfiable, 0, 0};
  r.first = a;
  // For 1000 bytes, "bytes=900-5000" is cut to 900 to 999, while "bytes=1000-" has already been
  // turned away above.
  r.last = std::min(b, size - 1);
  return r;
}

struct StaticServer::Impl {
  StaticServerOptions options;
  // Null until start() has created it.
  std::unique_ptr<ServeBackend> backend;
};

StaticServer::StaticServer(StaticServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

StaticServer::~StaticServer() { stop(); }

std::optional<fs::path> StaticServer::resolve(const fs::path& canonicalRoot, const std::string& requestPath,
                                              std::string* why) {
  auto refused = [why](const char* reason) -> std::optional<fs::path> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (requestPath.empty() || requestPath.front() != '/') return refused("not a path");
  // System calls end a path at the first NUL, so the name checked and the name opened would
  // differ.
  if (requestPath.find('\0') != std::string::npos) return refused("a NUL byte in the path");
  fs::path rel;
  std::size_t start = 1;
  while (start <= requestPath.size()) {
    std::size_t end = requestPath.find('/', start);
    if (end == std::string::npos) end = requestPath.size();
    std::string seg = requestPath.substr(start, end - start);
    if (seg == "..") return refused("a \"..\" piece in the path");
    // Empty and "." pieces are dropped, so "/a//./b/" becomes a/b. A piece holds no slash, so
    // appending it cannot replace rel with an absolute path.
    if (!seg.empty() && seg != ".") rel /= seg;
    start = end + 1;
  }
  if (rel.empty()) return refused("the root is not listed");
  std::error_code ec;
  // Follows symlinks and fails when the target does not exist, so the check below sees the real
  // location.
  fs::path file = fs::canonical(canonicalRoot / rel, ec);
  if (ec) return refused("no such file");
  // Compares whole path pieces, not characters: with the root /srv/www, a file under /srv/www2
  // does not match.
  auto [r, f] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), file.begin(), file.end());
  if (r != canonicalRoot.end()) return refused("a symlink that leads out of the root");
  if (fs::is_directory(file, ec)) return refused("a directory; folders are not listed");
  if (!fs::is_regular_file(file, ec)) return refused("not a regular file");
  return file;
}

int StaticServer::start() {
  std::error_code ec;
  if (!fs::is_directory(impl_->options.root, ec))
    throw std::runtime_error("\"" + impl_->options.root.string() + "\" is not a directory");
  std::string error;
  const ServeModule* module = serveModule(error);
  if (!module) throw std::runtime_error("cannot serve without the serve module: " + error);
  // resolve compares against a canonical root; one with a symlink in it would make files inside
  // look as if they were outside.
  impl_->backend = module->create(impl_->options, fs::canonical(impl_->options.root));
  port_ = impl_->backend->listen();
  return port_;
}

void StaticServer::stop() {
  // Does nothing before start() has made a backend. The destructor calls this again after an
  // explicit stop(), so the backend's stop() can run twice.
  if (impl_ && impl_->backend) impl_->backend->stop();
}

}  // namespace preflight
