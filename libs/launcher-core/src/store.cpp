#include "launcher_core/store.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "base/temp_file.h"
#include "launcher_core/atomic_write.h"

namespace launcher_core {
namespace {

std::expected<Config, LauncherError> load(const ConfigStore& store) {
  auto config = load_config(store.config_dir);
  if (!config) return std::unexpected(LauncherError{LauncherError::Config{config.error()}});
  return *std::move(config);
}

std::expected<void, LauncherError> save(const ConfigStore& store, const Config& config) {
  auto saved = save_config(store, config);
  if (!saved) return std::unexpected(LauncherError{LauncherError::Config{saved.error()}});
  return {};
}

LauncherError game_not_found(std::string_view id) {
  return LauncherError{LauncherError::GameNotFound{std::string(id)}};
}

}  // namespace

ConfigStore::ConfigStore(std::filesystem::path config_dir, std::optional<std::filesystem::path> legacy_dir)
    : config_dir(std::move(config_dir)), legacy_dir(std::move(legacy_dir)) {}

ConfigStore::ConfigStore(ConfigStore&& other) noexcept
    : config_dir(std::move(other.config_dir)),
      legacy_dir(std::move(other.legacy_dir)),
      lock_patience(other.lock_patience) {}

std::expected<ConfigWriteLock, ConfigError> ConfigWriteLock::take(const ConfigStore& store) {
  std::unique_lock in_process(store.lock);
  const auto file = store.config_dir / "config.json";
  auto fail = [&](base::IoError error) {
    return std::unexpected(ConfigError{ConfigError::Io{file, std::move(error)}});
  };
  auto lock_file = file;
  lock_file += ".lock";
  // Polled, since a blocking wait (flock, LockFileEx) has no bound; a write under it takes
  // milliseconds.
  const auto give_up = std::chrono::steady_clock::now() + store.lock_patience;
  for (;;) {
    auto taken = base::FileLock::try_lock(lock_file);
    if (!taken) return fail(taken.error());
    if (*taken) {
      // What writes killed before their rename left, of the file and of its backup, in one pass.
      const base::TempFile::Names heads{std::filesystem::path("config.json.").native(),
                                        std::filesystem::path("config.json.corrupt.").native()};
      base::TempFile::remove_stale_in(store.config_dir, heads, ".tmp");
      return ConfigWriteLock(store, std::move(in_process), std::move(**taken));
    }
    if (std::chrono::steady_clock::now() >= give_up)
      return fail(
          base::IoError::custom(base::ErrorKind::TimedOut, "another launcher is still writing this file"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::expected<void, ConfigError> save_config(const ConfigStore& store, const Config& config) {
  auto held = ConfigWriteLock::take(store);
  if (!held) return std::unexpected(held.error());
  return save_config(*held, config);
}

std::expected<void, ConfigError> save_config(const ConfigWriteLock& held, const Config& config) {
  auto path = held.store().config_dir / "config.json";
  if (auto replaced = write_atomically(path, config_text(config)); !replaced)
    return std::unexpected(ConfigError{ConfigError::Io{path, replaced.error()}});
  return {};
}

std::expected<std::vector<Game>, LauncherError> list_games(const ConfigStore& store) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  return std::move(config->games);
}

std::expected<std::uint64_t, LauncherError> get_launch_delay(const ConfigStore& store) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  return config->launch_delay;
}

std::expected<bool, LauncherError> get_auto_patch(const ConfigStore& store) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  return config->auto_patch;
}

std::expected<Game, LauncherError> find_game(const ConfigStore& store, std::string_view id) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  auto game = std::ranges::find(config->games, id, &Game::id);
  if (game == config->games.end()) return std::unexpected(game_not_found(id));
  return std::move(*game);
}

std::expected<void, LauncherError> remove_game(const ConfigStore& store, std::string_view id) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  if (std::erase_if(config->games, [&](const Game& game) { return game.id == id; }) == 0)
    return std::unexpected(game_not_found(id));
  return save(store, *config);
}

std::expected<void, LauncherError> update_game(const ConfigStore& store, const Game& game) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  auto slot = std::ranges::find(config->games, game.id, &Game::id);
  if (slot == config->games.end()) return std::unexpected(game_not_found(game.id));
  *slot = game;
  return save(store, *config);
}

std::expected<void, LauncherError> update_auto_patch(const ConfigStore& store, bool value) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  config->auto_patch = value;
  return save(store, *config);
}

std::expected<void, LauncherError> update_launch_delay(const ConfigStore& store, std::uint64_t milliseconds) {
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  config->launch_delay = milliseconds;
  return save(store, *config);
}

}  // namespace launcher_core
