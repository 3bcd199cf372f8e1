#pragma once
// The state, game, setting and launch commands. Each runs on the calling thread and reads
// `config.json` anew; failures are the launcher core's errors.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "json/record.h"
#include "launcher_core/config.h"
#include "launcher_core/error.h"
#include "launcher_core/store.h"

namespace app {

struct AppInfo {
  std::string version;
  static constexpr auto json_record() {
    return json::record("AppInfo", json::required("version", &AppInfo::version));
  }
};

struct StateSnapshot {
  std::vector<launcher_core::Game> games;
  std::uint64_t launch_delay_ms = 0;
  bool auto_patch = false;
  std::string config_dir;  // computed at the call, as text
  static constexpr auto json_record() {
    return json::record("StateSnapshot", json::required("games", &StateSnapshot::games),
                        json::required("launch_delay_ms", &StateSnapshot::launch_delay_ms),
                        json::required("auto_patch", &StateSnapshot::auto_patch),
                        json::required("config_dir", &StateSnapshot::config_dir));
  }
};

struct LaunchedInstance {
  std::uint32_t pid = 0;  // 0: the started process was not identified
  static constexpr auto json_record() {
    return json::record("LaunchedInstance", json::required("pid", &LaunchedInstance::pid));
  }
};

using launcher_core::ConfigStore;
using launcher_core::LauncherError;

// The program's version, fixed at build time.
[[nodiscard]] AppInfo app_info();

[[nodiscard]] std::expected<StateSnapshot, LauncherError> get_state(const ConfigStore& store);

// Appends a new game for `location` (taken as sent) with a fresh version-4 id and the defaults.
[[nodiscard]] std::expected<launcher_core::Game, LauncherError> add_game(const ConfigStore& store,
                                                                        const std::string& location);

[[nodiscard]] std::expected<void, LauncherError> set_windowed(const ConfigStore& store,
                                                              const std::string& game_id, bool windowed);
[[nodiscard]] std::expected<void, LauncherError> set_maphack(const ConfigStore& store,
                                                             const std::string& game_id, bool maphack);

[[nodiscard]] std::expected<std::vector<LaunchedInstance>, LauncherError> launch(
    const ConfigStore& store, const std::string& game_id, const std::string& realm_ip);
[[nodiscard]] std::expected<std::vector<LaunchedInstance>, LauncherError> launch_safe(
    const ConfigStore& store, const std::string& game_id, const std::string& realm_ip);

}  // namespace app
