#pragma once
// Resolution of the realm's "{realm}:6112" to the one IP address the launch points the game at.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "launcher_core/socket_address.h"

namespace launcher_core::detail {

// Strict dotted decimal: four parts of 0 to 255, no sign and no leading zero.
[[nodiscard]] std::optional<IpAddress> parse_ipv4(std::string_view text);

// The IP text of the first address of "{realm}:6112", or the message that tells the player why
// there is none: "no se pudo resolver {}: {}" or "{} no resolvió a una IP".
[[nodiscard]] std::expected<std::string, std::string> resolve_realm_ip(std::string_view realm,
                                                                       Lookup lookup = lookup_host);

}  // namespace launcher_core::detail
