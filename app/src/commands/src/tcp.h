#pragma once
// The two socket steps of the realm ping, one file per platform.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

// A resolved socket address, kept as the system's bytes.
struct SocketAddress {
  std::array<unsigned char, 128> bytes{};
  std::size_t length = 0;
};

// The first address the system resolver gives for `host` and `port` for stream sockets of any
// family; with `numeric` the host must be an address literal and nothing is looked up.
[[nodiscard]] std::optional<SocketAddress> resolve_first(const std::string& host, std::uint16_t port,
                                                         bool numeric);

// Connects a TCP socket to `address` within `limit`, then closes it; true when it connected.
[[nodiscard]] bool connect_then_close(const SocketAddress& address, std::chrono::milliseconds limit);

}  // namespace app
