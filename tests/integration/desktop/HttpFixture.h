#pragma once
// A CurlHttpClient against a LoopbackServer, with the server's routes for the
// HTTP tests and a bounded loop that drives the client as the engine would.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/desktop/LoopbackServer.h"
#include "platform/desktop/CurlHttpClient.h"
#include "platform/posix/SystemClock.h"
#include "support/TempDir.h"

namespace preflight::testing {

// What one request saw: its events in order, and the request itself.
struct Exchange {
  std::shared_ptr<HttpRequest> request;
  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();

  bool finished() const {
    return !events->empty() && (events->back() == "completed" || events->back() == "failed");
  }
  std::size_t count(const std::string& event) const {
    std::size_t n = 0;
    for (auto& e : *events) n += e == event;
    return n;
  }
};

// 8 MiB of text that is the same at every run and differs from block to block.
const std::string& bigBody();
// A long text that compresses well, and its zlib stream.
std::string plainText();

class HttpTest : public ::testing::Test {
 protected:
  HttpTest();

  // Makes a request; setup runs before start().
  Exchange fetch(const std::string& path, HttpMethod method = HttpMethod::Get,
                 const std::function<void(HttpRequest&)>& setup = {});
  // Pumps and waits as the main loop does until done() holds or the bound passes.
  bool runUntil(const std::function<bool()>& done, double boundSeconds = 10);
  bool finish(const Exchange& e) {
    return runUntil([&] { return e.finished(); });
  }

  LoopbackServer server_;
  std::atomic<int> pairArrived_{0};  // requests for /pair held by the server
  std::atomic<int> answered_{0};     // responses the server has written out
  SystemClock clock_;
  CurlHttpClient http_{clock_};
  TempDir dir_;
};

}  // namespace preflight::testing
