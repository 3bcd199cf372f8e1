#pragma once
// The launch pipelines: from a game id and the realm's address to running game instances.
// Both block the calling thread for the whole launch (resolution, registry writes, every start
// with its process search, the delays between starts) and take no lock. Each appends one line to
// "launch-debug.log" beside the configuration folder once the game has been pointed at the realm;
// failures of the log are ignored.

#include <expected>
#include <string_view>
#include <vector>

#include "launcher_core/error.h"
#include "launcher_core/store.h"
#include "platform_win/launch.h"

namespace launcher_core {

// The normal launch: the game's own settings shape its command line (build_game_args).
// Returns one process ID per started instance in start order, 0 for one that was not identified.
// Errors: the `find_game` error; `Config` when the file cannot be read for the delay; `Launch` with
// "no se pudo resolver {realm}: {error}" or "{realm} no resolvió a una IP"; `Platform` for the
// registry, the compatibility layer or a start.
[[nodiscard]] std::expected<std::vector<platform_win::ProcessId>, LauncherError> launch_game(
    const ConfigStore& store, std::string_view game_id, std::string_view realm);

// The safe launch: as `launch_game`, with the fixed minimal command line (build_safe_args).
[[nodiscard]] std::expected<std::vector<platform_win::ProcessId>, LauncherError> launch_game_safe(
    const ConfigStore& store, std::string_view game_id, std::string_view realm);

}  // namespace launcher_core
