#pragma once
// Runs the built `preflight` program as a person or a CI job would: its own
// process, standard input from /dev/null, standard error to a file, standard
// output to a file or to a pseudo-terminal of a chosen width. Every run is
// bounded: one still running at the bound, or when the object goes, is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace preflight::testing {

struct ProgramResult {
  int code = -1;  // the exit status; 128 + n for a process killed by signal n; -1: killed at the bound
  std::string out, err;
};

struct ProgramOptions {
  std::map<std::string, std::string> env;  // added to (or replacing) this process's environment
  std::vector<std::string> unsetEnv;
  int terminalColumns = 0;  // above 0: standard output is a pseudo-terminal this wide
  // With terminalColumns: the pseudo-terminal is also standard input and the
  // program's controlling terminal (/dev/tty), where its dialogs ask; type()
  // answers them.
  bool controllingTerminal = false;
};

class Program {
 public:
  explicit Program(const std::vector<std::string>& args, const ProgramOptions& options = {}) {
    std::string binary = std::string(PREFLIGHT_BINARY_DIR) + "/preflight";
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      bool dropped = options.env.count(name) > 0;
      for (const auto& u : options.unsetEnv) dropped = dropped || u == name;
      if (!dropped) env.push_back(entry);
    }
    for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int slave = -1;
    if (options.terminalColumns > 0) {
      winsize size{};
      size.ws_col = static_cast<unsigned short>(options.terminalColumns);
      size.ws_row = 24;
      if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty failed";
      if (options.controllingTerminal) {
        // Opened by name in a new session, the terminal becomes the session's controlling one.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, ::ttyname(slave), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
      } else {
        posix_spawn_file_actions_adddup2(&actions, slave, 1);
      }
      posix_spawn_file_actions_addclose(&actions, master_);
      posix_spawn_file_actions_addclose(&actions, slave);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    if (::posix_spawn(&pid_, binary.c_str(), &actions, &attributes, cargv.data(), cenv.data()) != 0) {
      ADD_FAILURE() << "cannot start " << binary;
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (slave >= 0) ::close(slave);
    if (master_ >= 0) reader_ = std::thread([this] { readTerminal(); });
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void signal(int sig) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
  }
  bool running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      code_ = decode(status);
    }
    return !reaped_;
  }
  // What the program wrote to standard error so far.
  std::string errSoFar() const { return dir_.read("err"); }
  // What the program wrote to standard output so far (its terminal or its file).
  std::string outSoFar() {
    if (master_ < 0) return dir_.read("out");
    std::lock_guard lock(terminalMutex_);
    return terminal_;
  }
  // Types text on the pseudo-terminal, as a person at it would.
  void type(const std::string& text) {
    if (master_ >= 0 && ::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "cannot type on the terminal";
  }

  ProgramResult wait(double boundSeconds = 90) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
    while (running() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (running()) {
      ADD_FAILURE() << "the program was still running after " << boundSeconds << " s; killed";
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      code_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    ProgramResult r;
    r.code = code_;
    r.err = dir_.read("err");
    r.out = master_ >= 0 ? terminal_ : dir_.read("out");
    return r;
  }

  // Waits until done() holds or the program ends or the bound passes; true when done() held.
  template <typename Done>
  bool waitFor(Done done, double boundSeconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (!running()) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  static int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }
  void readTerminal() {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard lock(terminalMutex_);
        terminal_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return;  // EIO once the program, the terminal's last user, is gone
    }
  }

  TempDir dir_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int code_ = -1;
  int master_ = -1;
  std::thread reader_;
  std::mutex terminalMutex_;
  std::string terminal_;
};

}  // namespace preflight::testing
