#pragma once
// Resolution of the realm's "{realm}:6112" to the one IP address the launch points the game at.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io_error.h"

namespace launcher_core::detail {

struct IpAddress {
  enum class Family { V4, V6 } family = Family::V4;
  std::array<std::uint8_t, 16> bytes{};  // network order; an IPv4 address uses the first four
};

// Dotted decimal for IPv4; RFC 5952 for IPv6 (lower case, the first longest run of two or more
// zero groups as "::", IPv4-mapped as "::ffff:a.b.c.d"), without brackets or zone.
[[nodiscard]] std::string ip_text(const IpAddress& address);

// Strict dotted decimal: four parts of 0 to 255, no sign and no leading zero.
[[nodiscard]] std::optional<IpAddress> parse_ipv4(std::string_view text);

// The system resolver (getaddrinfo) for stream sockets; `numeric_v6` accepts only an IPv6 literal
// and never looks anything up. Addresses come in the resolver's order.
[[nodiscard]] std::expected<std::vector<IpAddress>, base::IoError> lookup_host(const std::string& host,
                                                                               bool numeric_v6);

using Lookup = decltype(&lookup_host);

// The IP text of the first address of "{realm}:6112", or the message that tells the player why
// there is none: "no se pudo resolver {}: {}" or "{} no resolvió a una IP". An IPv4 address is
// used as it is; `lookup` is the resolver (replaced only in tests, where an empty answer cannot
// be had from the system).
[[nodiscard]] std::expected<std::string, std::string> resolve_realm_ip(std::string_view realm,
                                                                       Lookup lookup = lookup_host);

}  // namespace launcher_core::detail
