// pf-measure: runs one command and reports what it cost, for the update
// benchmark's script.
//
//   pf-measure [--lines FILE] [--stop-at-first-line] -- COMMAND [ARG]...
//
// Prints one line: "wall=S cpu=S rss_kib=N rc=N", wall in seconds from the fork,
// cpu the child's user + system time, rss its peak resident set.
//   --lines FILE           every line the child writes (stdout and stderr) goes
//                          to FILE as "SECONDS out|err TEXT", timed on arrival
//   --stop-at-first-line   the figures are taken when the first line arrives on
//                          the child's stdout, and the child is then killed
//                          (start-up cost up to a first drawn frame)
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The child's CPU seconds and peak RSS from /proc, for a child still running.
void readLiveFigures(pid_t pid, double& cpu, long& rssKib) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atol(field.c_str());
  }
  cpu = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) rssKib = std::atol(line.c_str() + 6);
  }
}

struct Stream {
  int fd;
  const char* name;
  std::string partial;
};

int usage() {
  std::fprintf(stderr, "usage: pf-measure [--lines FILE] [--stop-at-first-line] -- COMMAND [ARG]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string linesFile;
  bool stopAtFirstLine = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--lines" && i + 1 < argc) {
      linesFile = argv[++i];
    } else if (a == "--stop-at-first-line") {
      stopAtFirstLine = true;
    } else {
      return usage();
    }
  }
  if (i >= argc) return usage();
  bool capture = stopAtFirstLine || !linesFile.empty();

  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (capture && (pipe(outPipe) != 0 || pipe(errPipe) != 0)) {
    std::perror("pf-measure: pipe");
    return 1;
  }
  double start = monotonicSeconds();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("pf-measure: fork");
    return 1;
  }
  if (pid == 0) {
    if (capture) {
      dup2(outPipe[1], STDOUT_FILENO);
      dup2(errPipe[1], STDERR_FILENO);
      close(outPipe[0]);
      close(errPipe[0]);
      close(outPipe[1]);
      close(errPipe[1]);
    }
    execvp(argv[i], argv + i);
    std::perror("pf-measure: exec");
    _exit(127);
  }

  double wall = 0, cpu = 0;
  long rssKib = 0;
  bool stopped = false;
  if (capture) {
    close(outPipe[1]);
    close(errPipe[1]);
    std::FILE* lines = linesFile.empty() ? nullptr : std::fopen(linesFile.c_str(), "w");
    std::vector<Stream> streams = {{outPipe[0], "out", {}}, {errPipe[0], "err", {}}};
    while (!streams.empty() && !stopped) {
      std::vector<pollfd> fds;
      for (auto& s : streams) fds.push_back({s.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) break;
      double t = monotonicSeconds() - start;
      for (std::size_t k = fds.size(); k-- > 0;) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t n = read(streams[k].fd, buf, sizeof buf);
        if (n <= 0) {
          close(streams[k].fd);
          streams.erase(streams.begin() + static_cast<long>(k));
          continue;
        }
        Stream& s = streams[k];
        s.partial.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = s.partial.find('\n')) != std::string::npos; s.partial.erase(0, nl + 1)) {
          if (lines) std::fprintf(lines, "%.6f %s %s\n", t, s.name, s.partial.substr(0, nl).c_str());
          if (stopAtFirstLine && !stopped && std::strcmp(s.name, "out") == 0) {
            wall = t;
            readLiveFigures(pid, cpu, rssKib);
            stopped = true;
            kill(pid, SIGKILL);
          }
        }
      }
    }
    for (auto& s : streams) close(s.fd);
    if (lines) std::fclose(lines);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!stopped) {
    wall = monotonicSeconds() - start;
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    rssKib = usage.ru_maxrss;
  }
  int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stopped) rc = 0;
  std::printf("wall=%.4f cpu=%.4f rss_kib=%ld rc=%d\n", wall, cpu, rssKib, rc);
  return 0;
}
