#pragma once
// The loopback server of the install tests: HTTPS with a test certificate authority on Linux,
// plain HTTP under Wine (where WinHTTP checks servers against the system store only).

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "http/http.h"
#include "http_testing/server.h"
#include "test_support/temp_dir.h"

namespace launcher_core::test {

struct PatchServer {
  [[nodiscard]] static std::expected<PatchServer, std::string> start();

  void serve(const std::string& path, std::string body, std::chrono::milliseconds delay = {}) {
    server.handle(path, [body = std::move(body), delay](const http_testing::Request&) {
      std::this_thread::sleep_for(delay);
      return http_testing::Reply(200, body);
    });
  }

  std::unique_ptr<test_support::TempDir> certificates;  // kept while the server runs
  http_testing::Server server;
  http::Options options;
};

}  // namespace launcher_core::test
