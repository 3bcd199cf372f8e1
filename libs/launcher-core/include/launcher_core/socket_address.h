#pragma once
// Socket address texts "{host}:{port}" resolved the one way every caller shares: the launch
// pipeline ("{realm}:6112") and the realm ping ("{realmIp}:{realmPort}").
//
// - A host with a NUL byte fails ("data provided contains a nul byte"): the C resolver would cut
//   the name there.
// - An IPv4 literal (strict dotted decimal) stands for itself.
// - A bracketed IPv6 literal, with an optional numeric scope ("[fe80::1%3]"), stands for itself.
//   Brackets around anything else ("[127.0.0.1]") are part of a host name.
// - Anything else is looked up with the system resolver for stream sockets of any family; the
//   addresses come in the resolver's order, possibly none.
// Blocks the calling thread for the lookup; thread-safe.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/io_error.h"

namespace launcher_core {

struct IpAddress {
  enum class Family { V4, V6 } family = Family::V4;
  std::array<std::uint8_t, 16> bytes{};  // network order; an IPv4 address uses the first four
};

struct SocketAddress {
  IpAddress ip;
  std::uint16_t port = 0;
  std::uint32_t scope_id = 0;  // IPv6 only
};

// Dotted decimal for IPv4; RFC 5952 for IPv6 (lower case, the first longest run of two or more
// zero groups as "::", IPv4-mapped as "::ffff:a.b.c.d"), without brackets or zone.
[[nodiscard]] std::string ip_text(const IpAddress& address);

// The system resolver (getaddrinfo) for stream sockets; `numeric_v6` accepts only an IPv6 literal
// and never looks anything up. The ports of the results are 0.
[[nodiscard]] std::expected<std::vector<SocketAddress>, base::IoError> lookup_host(const std::string& host,
                                                                                   bool numeric_v6);

using Lookup = decltype(&lookup_host);

// The addresses of "{host}:{port}" by the rules above. `lookup` is the resolver, replaced only in
// tests (an empty answer cannot be had from the system).
[[nodiscard]] std::expected<std::vector<SocketAddress>, base::IoError> resolve_socket_address(
    std::string_view host, std::uint16_t port, Lookup lookup = lookup_host);

}  // namespace launcher_core
