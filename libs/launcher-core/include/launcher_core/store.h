#pragma once
// The configuration store and the game and setting operations on `config.json`. Every operation
// reads the file anew; every change loads, changes the records and saves the whole file as one
// step under the store's `ConfigWriteLock`, so two launchers (or threads) changing settings at
// the same moment keep both changes. Reads take no lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/file_lock.h"
#include "launcher_core/config.h"
#include "launcher_core/error.h"

namespace launcher_core {

struct ConfigStore {
  explicit ConfigStore(std::filesystem::path config_dir,
                       std::optional<std::filesystem::path> legacy_dir = std::nullopt);
  // The moved-to store has a lock of its own; a store is moved only before it is shared.
  ConfigStore(ConfigStore&& other) noexcept;
  ConfigStore& operator=(ConfigStore&&) = delete;

  std::filesystem::path config_dir;
  std::optional<std::filesystem::path> legacy_dir;  // where the store opening takes a legacy file from
  // How long a write waits for another process's write of the folder to end; a save takes
  // milliseconds.
  std::chrono::milliseconds lock_patience = std::chrono::seconds(5);
  mutable std::mutex lock;  // held by a `ConfigWriteLock`, so threads of one process wait here
};

// The right to write in the configuration folder: the store's mutex, then the lock file
// "config.json.lock" that launchers of the user's other sessions share. Every write of the folder
// that makes a temporary file holds it while the file exists, so each "config.json.{16 hex
// digits}.tmp" (or "config.json.corrupt.…", of the backup) found under it is what a killed write
// left; taking the lock deletes those. Where the folder allows no lock file (missing, read-only,
// no locks on its file system), the lock is the mutex alone: the write then succeeds or fails on
// its own, and nothing is deleted, since a live writer elsewhere may own what is there. Hold at
// most one at a time in a thread: two locks of one file conflict within one process too.
class ConfigWriteLock {
 public:
  // Waits up to `store.lock_patience` while another process (or another store of this one) holds
  // the lock file, then fails with `ConfigError::Io` at `config.json`, kind `TimedOut`, "another
  // launcher is still writing this file".
  [[nodiscard]] static std::expected<ConfigWriteLock, ConfigError> take(const ConfigStore& store);

  [[nodiscard]] const ConfigStore& store() const { return *store_; }

 private:
  ConfigWriteLock(const ConfigStore& store, std::unique_lock<std::mutex> in_process,
                  std::optional<base::FileLock> file)
      : store_(&store), in_process_(std::move(in_process)), between_processes_(std::move(file)) {}

  const ConfigStore* store_;
  std::unique_lock<std::mutex> in_process_;
  // Released first, before the mutex lets this process's next writer in; none where the folder
  // allows no lock.
  std::optional<base::FileLock> between_processes_;
};

// Replaces `config.json` with `config_text(config)` by `write_atomically`, under a
// `ConfigWriteLock` it takes. A failure is `ConfigError::Io` with the path of `config.json`; the
// previous file stays. Thread-safe.
[[nodiscard]] std::expected<void, ConfigError> save_config(const ConfigStore& store, const Config& config);
// The same under a lock the caller holds.
[[nodiscard]] std::expected<void, ConfigError> save_config(const ConfigWriteLock& held, const Config& config);

[[nodiscard]] std::expected<std::vector<Game>, LauncherError> list_games(const ConfigStore& store);
[[nodiscard]] std::expected<std::uint64_t, LauncherError> get_launch_delay(const ConfigStore& store);
[[nodiscard]] std::expected<bool, LauncherError> get_auto_patch(const ConfigStore& store);

// The first game with `id`, or `GameNotFound`.
[[nodiscard]] std::expected<Game, LauncherError> find_game(const ConfigStore& store, std::string_view id);
// The changes below fail without taking the lock, and so leave the folder as it was, when the
// file as it is cannot be loaded or has no such game.

// Removes every game with `id` and saves once; `GameNotFound` (and no save) when there is none.
[[nodiscard]] std::expected<void, LauncherError> remove_game(const ConfigStore& store, std::string_view id);
// Replaces the first game with `game.id` by `game` and saves, also when nothing changed.
[[nodiscard]] std::expected<void, LauncherError> update_game(const ConfigStore& store, const Game& game);
// Applies `change` to the first game with `id` as it is in the file and saves, also when nothing
// changed: fields the change leaves alone keep what another launcher saved meanwhile.
[[nodiscard]] std::expected<void, LauncherError> change_game(const ConfigStore& store, std::string_view id,
                                                             const std::function<void(Game&)>& change);
// Appends `game` and saves.
[[nodiscard]] std::expected<void, LauncherError> add_game(const ConfigStore& store, const Game& game);
// Set the value and save, also when it is unchanged.
[[nodiscard]] std::expected<void, LauncherError> update_auto_patch(const ConfigStore& store, bool value);
[[nodiscard]] std::expected<void, LauncherError> update_launch_delay(const ConfigStore& store,
                                                                     std::uint64_t milliseconds);

}  // namespace launcher_core
