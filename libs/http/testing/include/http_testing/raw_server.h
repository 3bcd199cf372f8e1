#pragma once
// A TCP server on 127.0.0.1 that answers every connection with bytes the test writes itself, for
// answers no real server gives: a malformed status line or header, a connection closed in the
// middle of the body, a server that stops sending.
//
//   auto server = http_testing::RawServer::start([](std::string_view) {
//     return http_testing::RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"};
//   });
//   ASSERT_TRUE(server) << server.error();
//   http::get(server->url("/x"));   // the connection closes after "abc"
//
// Connections are served one after another on one thread: the request head is read, the reply
// sent, and the connection closed (or, with `hold_open`, kept silent until the peer leaves or the
// server stops). An `after_bytes` that waits holds up every later connection too. `stop()` (also
// the destructor) ends the thread; it is safe to call twice.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace http_testing {

struct RawReply {
  std::string bytes = {};
  bool hold_open = false;  // after sending, keep the connection open and silent
  bool reset = false;      // after sending, end the connection with a reset instead of a close
  std::string trickle = {};  // after `bytes`: sent one byte at a time, `trickle_every` apart
  std::chrono::milliseconds trickle_every{0};
  // Called on the server's thread between `bytes` and `trickle`: a test holds the rest of an
  // answer there until it has seen what the peer did with the first part.
  std::function<void()> after_bytes = {};
};

// Called with the request head (request line and headers, up to the blank line).
using RawHandler = std::function<RawReply(std::string_view request_head)>;

class RawServer {
 public:
  [[nodiscard]] static std::expected<RawServer, std::string> start(RawHandler handler);

  RawServer(RawServer&&) noexcept;
  RawServer& operator=(RawServer&&) noexcept;
  ~RawServer();

  [[nodiscard]] std::uint16_t port() const;
  // "http://127.0.0.1:{port}{path}"
  [[nodiscard]] std::string url(std::string_view path = "/") const;
  // Connections served so far.
  [[nodiscard]] int connections() const;
  void stop();

  struct Impl;

 private:
  explicit RawServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace http_testing
