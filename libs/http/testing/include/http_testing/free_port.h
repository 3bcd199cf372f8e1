#pragma once
// A loopback port for a server that must be told its port (nginx, an inspector address): free a
// moment ago, and below the system's ephemeral range. A port from that range could be handed to
// another process's socket before the server binds it, or be the one a connect to it goes out from
// (the socket then connects to itself): either reads as a listener.

#include <cstdint>
#include <expected>
#include <string>

namespace http_testing {

[[nodiscard]] std::expected<std::uint16_t, std::string> free_loopback_port();

}  // namespace http_testing
