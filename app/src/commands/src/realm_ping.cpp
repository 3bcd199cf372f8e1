#include "realm_ping.h"

#include <chrono>
#include <string>

#include "launcher_core/socket_address.h"
#include "tcp.h"

namespace app {
namespace {

constexpr std::chrono::seconds kConnectLimit{3};

}  // namespace

std::optional<std::uint64_t> ping_realm(std::string_view ip, std::uint16_t port) {
  // The same reading of "{ip}:{port}" as the launch's; only the first address is tried.
  auto addresses = launcher_core::resolve_socket_address(ip, port);
  if (!addresses || addresses->empty()) return std::nullopt;
  auto start = std::chrono::steady_clock::now();
  if (!connect_then_close(addresses->front(), kConnectLimit)) return std::nullopt;
  auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace app
