#include "realm_ping.h"

#include <chrono>
#include <string>

#include "tcp.h"

namespace app {
namespace {

constexpr std::chrono::seconds kConnectLimit{3};

// "{ip}:{port}" is taken as a socket address text: an IPv6 literal in brackets stands for
// itself; whatever else comes before the last ':' goes to the resolver (which gives an IPv4
// literal back unchanged).
std::optional<SocketAddress> resolve(std::string_view ip, std::uint16_t port) {
  std::string host(ip);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    if (auto literal = resolve_first(host.substr(1, host.size() - 2), port, true)) return literal;
  }
  return resolve_first(host, port, false);
}

}  // namespace

std::optional<std::uint64_t> ping_realm(std::string_view ip, std::uint16_t port) {
  std::optional<SocketAddress> address = resolve(ip, port);
  if (!address) return std::nullopt;
  auto start = std::chrono::steady_clock::now();
  if (!connect_then_close(*address, kConnectLimit)) return std::nullopt;
  auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace app
