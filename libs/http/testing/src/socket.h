#pragma once
// The few socket calls the raw test server needs, over BSD sockets or Winsock.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace http_testing::detail {

class Socket {
 public:
  Socket() = default;
  explicit Socket(std::intptr_t handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  [[nodiscard]] bool valid() const { return handle_ != invalid; }
  [[nodiscard]] std::intptr_t get() const { return handle_; }
  std::intptr_t release();

  static constexpr std::intptr_t invalid = -1;

 private:
  std::intptr_t handle_ = invalid;
};

// A socket listening on 127.0.0.1 at `port` (0: a port the system picks), queueing up to `backlog`
// connections.
[[nodiscard]] std::expected<Socket, std::string> listen_loopback(int backlog = 16, std::uint16_t port = 0);
[[nodiscard]] std::uint16_t local_port(const Socket& socket);
// The lowest port the system hands out for port 0 and outgoing connections.
[[nodiscard]] unsigned ephemeral_port_floor();
// True when the socket has data or a pending connection within `timeout_ms`.
[[nodiscard]] bool wait_readable(const Socket& socket, int timeout_ms);
[[nodiscard]] Socket accept_connection(const Socket& listener);
// A connection to 127.0.0.1:`port`; invalid when nothing listens there.
[[nodiscard]] Socket connect_loopback(std::uint16_t port);
// Bytes received, 0 at the peer's end, -1 on error.
[[nodiscard]] long receive(const Socket& socket, std::span<char> buffer);
// False when the peer is gone.
bool send_all(const Socket& socket, std::string_view data);
// Makes the socket's close send a reset (RST) at once.
void reset_on_close(const Socket& socket);

}  // namespace http_testing::detail
