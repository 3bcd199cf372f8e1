/*
 * Starts a stored game. It finds the game, loads the config, resolves the realm to one IP, writes
 * that IP and a compatibility layer for Game.exe into the registry, builds normal or safe
 * arguments, logs one line, and starts the configured number of instances with the config's launch
 * delay. Each step returns on its first failure, so later effects happen only after the earlier
 * steps succeed. The two public entry points differ only in the Mode they pass.
 */
#include "launcher_core/launch.h"

#include "base/path_text.h"
#include "launch_log.h"
#include "platform_win/game_args.h"
#include "platform_win/registry.h"
#include "resolve.h"
#include "start_delay.h"

namespace launcher_core {
namespace {

enum class Mode { Normal, Safe };

LauncherError platform_error(platform_win::PlatformError error) {
  return LauncherError{LauncherError::Platform{std::move(error)}};
}

std::expected<std::vector<platform_win::ProcessId>, LauncherError> launch(const ConfigStore& store,
                                                                          std::string_view game_id,
                                                                          std::string_view realm, Mode mode) {
  auto game = find_game(store, game_id);
  if (!game) return std::unexpected(game.error());
  // The config is used here only for launch_delay, but a failure to load it still stops the launch
  // before anything is written.
  auto config = load_config(store.config_dir);
  if (!config) return std::unexpected(LauncherError{LauncherError::Config{config.error()}});
  auto ip = detail::resolve_realm_ip(realm);
  if (!ip) return std::unexpected(LauncherError{LauncherError::Launch{ip.error()}});

  // The registry is written before any process starts, so a later failure leaves both registry
  // settings in place.
  if (auto set = platform_win::set_realm_registry(*ip); !set)
    return std::unexpected(platform_error(set.error()));
  auto exe = base::path_from_text(platform_win::windows_path_join(game->location, "Game.exe"));
  if (auto set = platform_win::set_compat_layer(exe); !set)
    return std::unexpected(platform_error(set.error()));
  // Safe mode passes only the IP and the location, leaving out the windowed, maphack and flags
  // settings.
  auto args = mode == Mode::Normal ? platform_win::build_game_args(*ip, game->location, game->windowed,
                                                                   game->maphack, game->flags)
                                   : platform_win::build_safe_args(*ip, game->location);

  // The log is placed beside config_dir() rather than store.config_dir. Nothing is logged when
  // that folder is empty or a root, and a failed log write never stops the launch.
  if (auto log = detail::launch_log_path(config_dir())) {
    auto line = detail::launch_log_line(detail::timestamp_text(detail::system_filetime()),
                                        {game->id, game->location, realm, *ip, game->flags, args});
    detail::append_launch_log(*log, line);
  }

  auto started = platform_win::launch_instances(exe, args, base::path_from_text(game->location),
                                                game->instances, detail::start_delay(config->launch_delay));
  if (!started) return std::unexpected(platform_error(started.error()));
  return *std::move(started);
}

}  // namespace

std::expected<std::vector<platform_win::ProcessId>, LauncherError> launch_game(const ConfigStore& store,
                                                                               std::string_view game_id,
                                                                               std::string_view realm) {
  return launch(store, game_id, realm, Mode::Normal);
}

std::expected<std::vector<platform_win::ProcessId>, LauncherError> launch_game_safe(const ConfigStore& store,
                                                                                    std::string_view game_id,
                                                                                    std::string_view realm) {
  return launch(store, game_id, realm, Mode::Safe);
}

}  // namespace launcher_core
