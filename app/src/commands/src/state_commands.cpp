#include "state_commands.h"

#include <algorithm>
#include <iterator>

#include "launcher_core/launch.h"
#include "base/path_text.h"
#include "uuid.h"

namespace app {
namespace {

using Launched = std::expected<std::vector<platform_win::ProcessId>, LauncherError>;

std::expected<std::vector<LaunchedInstance>, LauncherError> launched(Launched pids) {
  if (!pids) return std::unexpected(std::move(pids.error()));
  std::vector<LaunchedInstance> instances;
  std::ranges::transform(*pids, std::back_inserter(instances),
                         [](platform_win::ProcessId pid) { return LaunchedInstance{pid}; });
  return instances;
}

}  // namespace

AppInfo app_info() { return {VEXMOOR_VERSION}; }

std::expected<StateSnapshot, LauncherError> get_state(const ConfigStore& store) {
  auto games = launcher_core::list_games(store);
  if (!games) return std::unexpected(std::move(games.error()));
  auto delay = launcher_core::get_launch_delay(store);
  if (!delay) return std::unexpected(std::move(delay.error()));
  auto auto_patch = launcher_core::get_auto_patch(store);
  if (!auto_patch) return std::unexpected(std::move(auto_patch.error()));
  return StateSnapshot{std::move(*games), *delay, *auto_patch, base::path_text(launcher_core::config_dir())};
}

std::expected<launcher_core::Game, LauncherError> add_game(const ConfigStore& store,
                                                           const std::string& location) {
  launcher_core::Game game;
  game.id = new_uuid_v4();
  game.location = location;
  if (auto added = launcher_core::add_game(store, game); !added)
    return std::unexpected(std::move(added.error()));
  return game;
}

std::expected<void, LauncherError> set_windowed(const ConfigStore& store, const std::string& game_id,
                                                bool windowed) {
  return launcher_core::change_game(store, game_id,
                                    [&](launcher_core::Game& game) { game.windowed = windowed; });
}

std::expected<void, LauncherError> set_maphack(const ConfigStore& store, const std::string& game_id,
                                               bool maphack) {
  return launcher_core::change_game(store, game_id,
                                    [&](launcher_core::Game& game) { game.maphack = maphack; });
}

std::expected<std::vector<LaunchedInstance>, LauncherError> launch(const ConfigStore& store,
                                                                   const std::string& game_id,
                                                                   const std::string& realm_ip) {
  return launched(launcher_core::launch_game(store, game_id, realm_ip));
}

std::expected<std::vector<LaunchedInstance>, LauncherError> launch_safe(const ConfigStore& store,
                                                                        const std::string& game_id,
                                                                        const std::string& realm_ip) {
  return launched(launcher_core::launch_game_safe(store, game_id, realm_ip));
}

}  // namespace app
