#pragma once
// The configuration store and the game and setting operations on `config.json`. Every operation
// reads the file anew; every change loads, changes the records and saves the whole file. Only
// `save_config` takes the store's lock; a load-change-save is not atomic as a whole, so callers run
// the changing operations one at a time (the application does, on its main thread).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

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
  mutable std::mutex lock;                          // held by `save_config` for the whole of one write
};

// Replaces `config.json` with `config_text(config)` by `write_atomically`, under the store's lock.
// A failure is `ConfigError::Io` with the path of `config.json`; the previous file stays.
// Thread-safe.
[[nodiscard]] std::expected<void, ConfigError> save_config(const ConfigStore& store, const Config& config);

[[nodiscard]] std::expected<std::vector<Game>, LauncherError> list_games(const ConfigStore& store);
[[nodiscard]] std::expected<std::uint64_t, LauncherError> get_launch_delay(const ConfigStore& store);
[[nodiscard]] std::expected<bool, LauncherError> get_auto_patch(const ConfigStore& store);

// The first game with `id`, or `GameNotFound`.
[[nodiscard]] std::expected<Game, LauncherError> find_game(const ConfigStore& store, std::string_view id);
// Removes every game with `id` and saves once; `GameNotFound` (and no save) when there is none.
[[nodiscard]] std::expected<void, LauncherError> remove_game(const ConfigStore& store, std::string_view id);
// Replaces the first game with `game.id` by `game` and saves, also when nothing changed.
[[nodiscard]] std::expected<void, LauncherError> update_game(const ConfigStore& store, const Game& game);
// Set the value and save, also when it is unchanged.
[[nodiscard]] std::expected<void, LauncherError> update_auto_patch(const ConfigStore& store, bool value);
[[nodiscard]] std::expected<void, LauncherError> update_launch_delay(const ConfigStore& store,
                                                                     std::uint64_t milliseconds);

}  // namespace launcher_core
