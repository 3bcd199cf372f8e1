#pragma once
// A SocketAddress as the system's socket address and back, for the platform files that call the
// sockets API. POSIX (<netinet/in.h>) and Winsock (<ws2tcpip.h>) declare the same sockaddr_in and
// sockaddr_in6, in different headers: the including file includes its platform's header first.

#include <cstring>
#include <optional>

#include "launcher_core/socket_address.h"

namespace launcher_core {

// Fills `storage`; the length of the filled address.
inline int to_sockaddr(const SocketAddress& address, sockaddr_storage& storage) {
  if (address.ip.family == IpAddress::Family::V4) {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(address.port);
    std::memcpy(&in->sin_addr, address.ip.bytes.data(), 4);
    return sizeof(sockaddr_in);
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(address.port);
  in6->sin6_scope_id = address.scope_id;
  std::memcpy(&in6->sin6_addr, address.ip.bytes.data(), 16);
  return sizeof(sockaddr_in6);
}

// The IP address and scope of an IPv4 or IPv6 socket address (port 0); nothing for another family.
inline std::optional<SocketAddress> from_sockaddr(const sockaddr* system) {
  SocketAddress address;
  if (system->sa_family == AF_INET) {
    std::memcpy(address.ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(system)->sin_addr, 4);
    return address;
  }
  if (system->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(system);
    address.ip.family = IpAddress::Family::V6;
    std::memcpy(address.ip.bytes.data(), &in6->sin6_addr, 16);
    address.scope_id = in6->sin6_scope_id;
    return address;
  }
  return std::nullopt;
}

}  // namespace launcher_core
