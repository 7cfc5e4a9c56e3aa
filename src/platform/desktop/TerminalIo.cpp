#include "platform/desktop/TerminalIo.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace preflight {
namespace {

class StreamIo : public TerminalIo {
 public:
  StreamIo(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  void write(const std::string& text) override { out_ << text << std::flush; }
  std::optional<std::string> readLine() override {
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    return line;
  }
  // A stream in memory has all its input at once.
  Poll pollLine(std::string& line) override {
    auto next = readLine();
    if (!next) return Poll::Ended;
    line = std::move(*next);
    return Poll::Line;
  }

 private:
  std::istream& in_;
  std::ostream& out_;
};

// Plain descriptors: a terminal is read a byte at a time, so nothing typed
// after the answer is swallowed by a buffer.
class FdIo : public TerminalIo {
 public:
  // Owned: a descriptor this object opened and closes.
  enum class Input { Borrowed, Owned };
  FdIo(int in, int out, Input input) : in_(in), out_(out), owned_(input == Input::Owned) {}
  ~FdIo() override {
    if (owned_) ::close(in_);
  }
  void write(const std::string& text) override {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
      ssize_t w = ::write(out_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  std::optional<std::string> readLine() override {
    std::string line;
    for (;;) {
      char c;
      ssize_t r = ::read(in_, &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return line.empty() ? std::nullopt : std::optional(line);
      if (c == '\n') return line;
      if (c != '\r') line += c;
    }
  }
  // A byte at a time while the terminal has input, as readLine does.
  Poll pollLine(std::string& line) override {
    for (;;) {
      pollfd p{in_, POLLIN, 0};
      int ready = ::poll(&p, 1, 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return Poll::Waiting;
      if (ready < 0) return Poll::Ended;
      char c;
      ssize_t r = ::read(in_, &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == EAGAIN) return Poll::Waiting;
      if (r <= 0) {
        if (partial_.empty()) return Poll::Ended;
        line = std::exchange(partial_, {});
        return Poll::Line;
      }
      if (c == '\n') {
        line = std::exchange(partial_, {});
        return Poll::Line;
      }
      if (c != '\r') partial_ += c;
    }
  }

 private:
  int in_, out_;
  bool owned_;
  std::string partial_;  // typed so far of the next line
};

}  // namespace

std::unique_ptr<TerminalIo> TerminalIo::openSystem() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return std::make_unique<FdIo>(fd, fd, FdIo::Input::Owned);
  if (::isatty(STDIN_FILENO))
    return std::make_unique<FdIo>(STDIN_FILENO, STDERR_FILENO, FdIo::Input::Borrowed);
  return nullptr;
}

std::unique_ptr<TerminalIo> TerminalIo::overStreams(std::istream& in, std::ostream& out) {
  return std::make_unique<StreamIo>(in, out);
}

}  // namespace preflight
