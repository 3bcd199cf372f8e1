/*
 * Off Windows no launch can happen. Both starters return Unsupported without looking at their
 * arguments, and the console hider returns at once, so callers get the same error kind as from the
 * other Windows-only calls.
 */
#include "platform_win/launch.h"

namespace platform_win {

std::expected<std::vector<ProcessId>, PlatformError> launch_instances(const std::filesystem::path&,
                                                                      std::span<const std::string>,
                                                                      const std::filesystem::path&,
                                                                      std::uint32_t, std::chrono::nanoseconds) {
  return std::unexpected(PlatformError::unsupported());
}

std::expected<ProcessId, PlatformError> spawn_game(const std::filesystem::path&, std::span<const std::string>,
                                                   const std::filesystem::path&, std::span<const ProcessId>) {
  return std::unexpected(PlatformError::unsupported());
}

void hide_console_windows(ProcessId) {}

}  // namespace platform_win
