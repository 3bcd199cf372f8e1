#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

// The time in whole milliseconds that a TCP connection to "{ip}:{port}" took, its close
// included and the name resolution not; nullopt when it does not resolve or connect within 3 s.
// Only the first resolved address is tried.
[[nodiscard]] std::optional<std::uint64_t> ping_realm(std::string_view ip, std::uint16_t port);

}  // namespace app
