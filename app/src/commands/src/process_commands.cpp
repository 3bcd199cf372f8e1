/*
 * Passes the game-process commands through to the platform helpers. The kill counts are copied
 * into a KillReport and the executable text is turned into a path. Platform errors pass through
 * unchanged.
 */
#include "process_commands.h"

#include "base/path_text.h"
#include "platform_win/processes.h"
#include "platform_win/registry.h"

namespace app {

std::expected<KillReport, platform_win::PlatformError> kill_game_instances() {
  auto counts = platform_win::kill_game_processes();
  if (!counts) return std::unexpected(std::move(counts.error()));
  return KillReport{counts->terminated, counts->closed_gracefully, counts->remaining};
}

std::expected<void, platform_win::PlatformError> kill_game_instances_elevated() {
  return platform_win::kill_game_processes_elevated();
}

std::expected<void, platform_win::PlatformError> apply_dep(const std::string& exe_path) {
  return platform_win::set_compat_layer(base::path_from_text(exe_path));
}

}  // namespace app
