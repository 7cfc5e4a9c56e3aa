/*
 * Runs a static file server in the foreground: it blocks the stop signals, starts the server, then
 * sleeps in sigwait until one arrives and stops the server in order. A failed start returns before
 * any waiting.
 */
#include "ServeCommand.h"

#include <pthread.h>
#include <signal.h>

#include <stdexcept>

#include "StaticServer.h"
#include "platform/ScriptHost.h"

namespace preflight {

int serveCommand(const ServeOptions& options, std::ostream& out, std::ostream& err) {
  // Blocked before the workers start, so they inherit the mask and the signal
  // reaches the sigwait below instead of killing the process mid-answer.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  StaticServerOptions so;
  so.root = options.root;
  so.bind = options.bind;
  so.port = options.port;
  so.acceptPostsUnder = {"/gamereport/"};
  // Runs on the server's workers, so out must outlive the server.
  so.log = [&out](const ServedRequest& r) { out << r.line() << std::endl; };
  StaticServer server(so);
  try {
    server.start();
  } catch (const std::runtime_error& e) {
    err << "preflight serve: " << e.what() << "\n";
    return kExitFailure;
  }
  // Printed after start(), since server.port() is the port really bound, even when port 0 was
  // asked for.
  out << "Serving " << options.root.string() << " on http://" << options.bind << ":" << server.port()
      << "/ (Ctrl-C stops)" << std::endl;
  if (options.bind != "127.0.0.1" && options.bind != "localhost" && options.bind != "::1")
    out << "Note: " << options.bind << " is not a loopback address; other machines can read these files."
        << std::endl;
  int sig = 0;
  sigwait(&stopSignals, &sig);
  // Stopping first lets the workers finish, so "Stopped." comes after their last log line.
  server.stop();
  out << "Stopped." << std::endl;
  return kExitNormal;
}

}  // namespace preflight
