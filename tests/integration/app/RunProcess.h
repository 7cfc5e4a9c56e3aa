#pragma once
// Runs the built `preflight` program as a player would start it unattended:
// in a session of its own (no controlling terminal), standard input from
// /dev/null, standard output and error captured. A run that outlives its bound
// is killed and reported as exit code -2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace preflight::testing {

struct ProcessResult {
  int code = -1;  // the exit code; -1 for a signal, -2 when the bound passed
  std::string out, err;
};

// Starts `program` with `args` in a session of its own, standard input from
// /dev/null and standard output and error written to `outPath` and `errPath`;
// `extraEnv` ("NAME=value" entries) is added to the test's own environment.
// The child's pid, or -1 (with a test failure) when it cannot start.
inline pid_t spawnCaptured(const std::string& program, const std::vector<std::string>& args,
                           const std::string& outPath, const std::string& errPath,
                           const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<std::string> envText(extraEnv);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  return pid;
}

// `program` is the built one unless another path is given.
inline ProcessResult runPreflight(const std::vector<std::string>& args, const TempDir& dir,
                                  std::chrono::seconds bound = std::chrono::seconds(120),
                                  const std::vector<std::string>& extraEnv = {}, std::string program = "") {
  if (program.empty()) program = std::string(PREFLIGHT_BINARY_DIR) + "/preflight";
  ProcessResult result;
  pid_t pid = spawnCaptured(program, args, dir / "run.out", dir / "run.err", extraEnv);
  if (pid < 0) return result;
  int status = 0;
  auto end = std::chrono::steady_clock::now() + bound;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.code = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (result.code != -2) result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = dir.read("run.out");
  result.err = dir.read("run.err");
  return result;
}

}  // namespace preflight::testing
