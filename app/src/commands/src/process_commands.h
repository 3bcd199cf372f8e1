#pragma once
// The game-process commands: ending running game instances and the compatibility layer. Off
// Windows they fail with the platform's `Unsupported` text.

#include <cstdint>
#include <expected>
#include <string>

#include "json/record.h"
#include "platform_win/error.h"

namespace app {

// Every game process found counts in exactly one field.
struct KillReport {
  std::uint32_t terminated = 0;
  std::uint32_t closed_gracefully = 0;
  std::uint32_t remaining = 0;

  static constexpr auto json_record() {
    return json::record("KillReport", json::required("terminated", &KillReport::terminated),
                        json::required("closed_gracefully", &KillReport::closed_gracefully),
                        json::required("remaining", &KillReport::remaining));
  }
};

[[nodiscard]] std::expected<KillReport, platform_win::PlatformError> kill_game_instances();

[[nodiscard]] std::expected<void, platform_win::PlatformError> kill_game_instances_elevated();

// Puts the executable at `exe_path` (unchecked) under the compatibility layer.
[[nodiscard]] std::expected<void, platform_win::PlatformError> apply_dep(const std::string& exe_path);

}  // namespace app
