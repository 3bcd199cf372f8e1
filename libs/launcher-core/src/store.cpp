/*
 * Keeps the launcher's settings in config.json in the store's folder and offers reads and changes
 * of its games, launch delay and auto-patch flag. Every read loads the file afresh through
 * load_config and takes no lock. Every change goes through change_config: a trial on an unlocked
 * load, then a ConfigWriteLock, a reload, the change again, and save_config through that lock.
 * ConfigWriteLock::take holds the store's in-process lock and, where the file system allows, a
 * lock file beside config.json, so changes from threads and other launchers apply one after
 * another.
 */
#include "launcher_core/store.h"

#include <algorithm>
#include <utility>

#include "base/temp_file.h"
#include "launcher_core/atomic_write.h"

namespace launcher_core {
namespace {

// Wraps any load failure, such as a missing file or text that does not parse, as a
// LauncherError::Config and keeps the ConfigError as it is.
std::expected<Config, LauncherError> load(const ConfigStore& store) {
  auto config = load_config(store.config_dir);
  if (!config) return std::unexpected(LauncherError{LauncherError::Config{config.error()}});
  return *std::move(config);
}

LauncherError game_not_found(std::string_view id) {
  return LauncherError{LauncherError::GameNotFound{std::string(id)}};
}

// Loads, applies `change` and saves as one step under the lock, so that a change another launcher
// saves meanwhile is never overwritten with what was loaded before it. The change is tried on the
// file first without the lock: one that cannot apply (no file, no such game) fails at once and
// creates nothing, not even the lock file.
template <class Change>
std::expected<void, LauncherError> change_config(const ConfigStore& store, Change change) {
  auto trial = load(store);
  if (!trial) return std::unexpected(trial.error());
  // A failure here returns before any lock or file is touched; on success the trial copy is simply
  // dropped.
  if (auto changed = change(*trial); !changed) return changed;
  auto held = ConfigWriteLock::take(store);
  if (!held) return std::unexpected(LauncherError{LauncherError::Config{held.error()}});
  // Loaded again under the lock, because the trial copy may predate another launcher's save.
  auto config = load(store);
  if (!config) return std::unexpected(config.error());
  // The change runs a second time, on the fresh copy, and can still fail, for example when the
  // game was removed meanwhile; then nothing is saved.
  if (auto changed = change(*config); !changed) return changed;
  if (auto saved = save_config(*held, *config); !saved)
    return std::unexpected(LauncherError{LauncherError::Config{saved.error()}});
  return {};
}

}  // namespace

ConfigStore::ConfigStore(std::filesystem::path config_dir, std::optional<std::filesystem::path> legacy_dir)
    : config_dir(std::move(config_dir)), legacy_dir(std::move(legacy_dir)) {}

// The in-process lock is not moved, so the new store has a lock of its own; lock_patience is
// copied.
ConfigStore::ConfigStore(ConfigStore&& other) noexcept
    : config_dir(std::move(other.config_dir)),
      legacy_dir(std::move(other.legacy_dir)),
      lock_patience(other.lock_patience) {}

std::expected<ConfigWriteLock, ConfigError> ConfigWriteLock::take(const ConfigStore& store) {
  // Taken first and kept in the returned lock, so threads of this process that share the store
  // also wait for one another.
  std::unique_lock in_process(store.lock);
  const auto file = store.config_dir / "config.json";
  auto lock_file = file;
  lock_file += ".lock";
  // Waits up to lock_patience for the lock file. An error means no lock is available on this file
  // system; an empty result means another holder kept it past the patience.
  auto taken = base::FileLock::lock_within(lock_file, store.lock_patience);
  // No lock can be had here: the write goes on without one.
  if (!taken) return ConfigWriteLock(store, std::move(in_process), std::nullopt);
  // Reported as a TimedOut Io error at config.json itself, not at the lock file.
  if (!*taken)
    return std::unexpected(ConfigError{ConfigError::Io{
        file,
        base::IoError::custom(base::ErrorKind::TimedOut, "another launcher is still writing this file")}});
  // What writes killed before their rename left, of the file and of its backup, in one pass.
  const base::TempFile::Names heads{std::filesystem::path("config.json.").native(),
                                    std::filesystem::path("config.json.corrupt.").native()};
  // Swept only with the lock held, because without one a live write's temporary would look the
  // same as a stale one.
  base::TempFile::remove_stale_in(store.config_dir, heads, ".tmp");
  return ConfigWriteLock(store, std::move(in_process), std::move(*taken));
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
  // Returns the first game with that id; ids may repeat in the file, and later games with the same
  // id are never reached here.
  auto game = std::ranges::find(config->games, id, &Game::id);
  if (game == config->games.end()) return std::unexpected(game_not_found(id));
  return std::move(*game);
}

std::expected<void, LauncherError> remove_game(const ConfigStore& store, std::string_view id) {
  return change_config(store, [&](Config& config) -> std::expected<void, LauncherError> {
    // Removes every game with that id, so duplicates all go; if none matched, the result is
    // GameNotFound.
    if (std::erase_if(config.games, [&](const Game& game) { return game.id == id; }) == 0)
      return std::unexpected(game_not_found(id));
    return {};
  });
}

std::expected<void, LauncherError> change_game(const ConfigStore& store, std::string_view id,
                                               const std::function<void(Game&)>& change) {
  // change is applied to the first game with the id, once on the trial copy and once on the locked
  // copy, so on success it is called twice.
  return change_config(store, [&](Config& config) -> std::expected<void, LauncherError> {
    auto slot = std::ranges::find(config.games, id, &Game::id);
    if (slot == config.games.end()) return std::unexpected(game_not_found(id));
    change(*slot);
    return {};
  });
}

std::expected<void, LauncherError> update_game(const ConfigStore& store, const Game& game) {
  // Replaces the first game whose id matches game.id with the whole of game; a game with an id not
  // in the file gives GameNotFound.
  return change_game(store, game.id, [&](Game& slot) { slot = game; });
}

std::expected<void, LauncherError> add_game(const ConfigStore& store, const Game& game) {
  // Appends with no check of the id, so a duplicate is kept; this fails only where loading or
  // saving does.
  return change_config(store, [&](Config& config) -> std::expected<void, LauncherError> {
    config.games.push_back(game);
    return {};
  });
}

std::expected<void, LauncherError> update_auto_patch(const ConfigStore& store, bool value) {
  return change_config(store, [&](Config& config) -> std::expected<void, LauncherError> {
    config.auto_patch = value;
    return {};
  });
}

// Stored as given with no bound; start_delay saturates values too large to wait.
std::expected<void, LauncherError> update_launch_delay(const ConfigStore& store, std::uint64_t milliseconds) {
  return change_config(store, [&](Config& config) -> std::expected<void, LauncherError> {
    config.launch_delay = milliseconds;
    return {};
  });
}

}  // namespace launcher_core
