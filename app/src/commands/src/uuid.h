#pragma once
// Version-4 UUIDs (RFC 9562) from the system's random source.

#include <array>
#include <cstdint>
#include <string>

namespace app {

// 36 lower-case hexadecimal characters in groups of 8-4-4-4-12, with the version and variant bits
// set over `random`.
[[nodiscard]] std::string format_uuid_v4(std::array<std::uint8_t, 16> random);

// A new UUID drawn from the system's random source; the process ends if that source fails, as
// there is nothing sound to reply without an id.
[[nodiscard]] std::string new_uuid_v4();

// 16 bytes from the system's random source (getrandom / BCryptGenRandom); aborts on failure.
[[nodiscard]] std::array<std::uint8_t, 16> system_random_16();

}  // namespace app
