#pragma once
// A line-based conversation with a person: the terminal a dialog is shown on.
// Engine thread; pollLine lets the loop read an answer without stopping.
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace preflight {

class TerminalIo {
 public:
  virtual ~TerminalIo() = default;
  virtual void write(const std::string& text) = 0;
  // One line without its end; nullopt at the end of input or on an error.
  virtual std::optional<std::string> readLine() = 0;

  // Without waiting: Line with the next whole line in `line`, Waiting while no
  // whole line has been typed (what was typed of it is kept for the next
  // call), Ended at the end of input or on an error.
  enum class Poll { Line, Waiting, Ended };
  virtual Poll pollLine(std::string& line) = 0;

  // The controlling terminal (/dev/tty), else standard input and error when
  // standard input is a terminal; null when the process has no terminal.
  static std::unique_ptr<TerminalIo> openSystem();
  // Streams owned by the caller, for tests.
  static std::unique_ptr<TerminalIo> overStreams(std::istream& in, std::ostream& out);
};

}  // namespace preflight
