/*
 * Picks random ports from 1024 up to the ephemeral floor and returns the first one on which a
 * loopback listener opens, giving up after 100 tries.
 */
#include "http_testing/free_port.h"

#include <random>

#include "socket.h"

namespace http_testing {

std::expected<std::uint16_t, std::string> free_loopback_port() {
  const unsigned floor = detail::ephemeral_port_floor();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto port = static_cast<std::uint16_t>(1024 + random() % (floor - 1024));
    if (detail::listen_loopback(1, port)) return port;
  }
  return std::unexpected("no free port below " + std::to_string(floor));
}

}  // namespace http_testing
