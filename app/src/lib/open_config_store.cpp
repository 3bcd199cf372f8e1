#include "app/open_config_store.h"

#include <system_error>

#include "base/env.h"
#include "base/file.h"
#include "base/fs.h"
#include "base/path_text.h"
#include "launcher_core/atomic_write.h"
#include "launcher_core/config.h"
#include "launcher_core/error.h"
#include "launcher_core/store.h"

namespace app {

namespace {

using launcher_core::ConfigError;

// A path exists when its metadata can be read.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

// The whole content of `from` into `to`, created or replaced in one step (a temporary file in
// the same folder, flushed, renamed over `to`): an interrupted copy leaves `to` as it was, so a
// take-over that did not finish is tried again at the next start. Called under the folder's lock,
// which outlasts the temporary file.
std::expected<void, base::IoError> copy_whole_file(const launcher_core::ConfigWriteLock&,
                                                   const std::filesystem::path& from,
                                                   const std::filesystem::path& to,
                                                   const launcher_core::WriteAll& write) {
  auto content = base::read_regular_file(from, launcher_core::max_config_size);
  if (!content) return std::unexpected(content.error());
  return launcher_core::write_atomically(to, *content, write);
}

std::string failure(ConfigError error) {
  return "failed to open config store: " +
         launcher_core::to_string(launcher_core::LauncherError{launcher_core::LauncherError::Config{std::move(error)}});
}

ConfigError io_error(std::filesystem::path path, base::IoError error) {
  return ConfigError{ConfigError::Io{std::move(path), std::move(error)}};
}

bool too_large(const base::IoError& error) { return error.kind == base::ErrorKind::FileTooLarge; }

// A file the start replaces by the defaults, after setting it aside: one that does not parse, or
// one too large to read. A file that cannot be read for another reason is left alone.
bool damaged(const ConfigError& error) {
  const auto* unreadable = std::get_if<ConfigError::Io>(&error.value);
  return std::holds_alternative<ConfigError::Json>(error.value) ||
         (unreadable && too_large(unreadable->error));
}

// Whether the start has anything to write: no file yet, or a damaged one.
bool needs_writing(const std::filesystem::path& config_dir) {
  if (!path_exists(config_dir / "config.json")) return true;
  auto loaded = launcher_core::load_config(config_dir);
  return !loaded && damaged(loaded.error());
}

// The take-over, the defaults and the backup of a damaged file, under the folder's lock
// throughout: another launcher's start then neither takes the same legacy file over nor sets
// aside a file this one has just replaced.
std::expected<void, std::string> settle_file(const launcher_core::ConfigWriteLock& held,
                                             const std::optional<std::string>& appdata,
                                             const launcher_core::WriteAll& write) {
  const auto& store = held.store();
  const std::filesystem::path file = store.config_dir / "config.json";
  const std::filesystem::path backup = store.config_dir / "config.json.corrupt";

  if (!path_exists(file)) {
    std::optional<std::filesystem::path> legacy;
    if (store.legacy_dir) {
      legacy = *store.legacy_dir / "config.json";
    } else if (appdata) {
      legacy = base::path_from_text(*appdata) / "vexmoor-launcher" / "config.json";
    }
    if (legacy && path_exists(*legacy)) {
      // A legacy file too large to read counts as damaged: it stays where it is, and the
      // defaults are written.
      auto copied = copy_whole_file(held, *legacy, file, write);
      if (!copied && !too_large(copied.error())) return std::unexpected(failure(io_error(file, copied.error())));
    }
  }
  if (!path_exists(file)) {
    if (auto saved = launcher_core::save_config(held, {}); !saved) return std::unexpected(failure(saved.error()));
  }

  auto loaded = launcher_core::load_config(store.config_dir);
  if (!loaded && damaged(loaded.error())) {
    const bool oversized = std::holds_alternative<ConfigError::Io>(loaded.error().value);
    // Keep the player's damaged file aside before the defaults replace it; when that fails the
    // file stays as it is, since replacing it would lose it. A file too large to copy through
    // memory is moved aside instead, which keeps its bytes just the same.
    if (oversized ? base::replace_file(file, backup) : copy_whole_file(held, file, backup, write)) {
      if (auto saved = launcher_core::save_config(held, {}); !saved) return std::unexpected(failure(saved.error()));
    }
  }
  // A file that cannot be read is left alone: every command that loads it replies that error.
  return {};
}

}  // namespace

std::expected<void, std::string> open_config_store(desktop::App& app) {
  return open_config_store(app.state(), launcher_core::config_dir(), base::env_var("APPDATA"));
}

std::expected<void, std::string> open_config_store(desktop::AppState& state, const std::filesystem::path& config_dir,
                                                   const std::optional<std::string>& appdata,
                                                   const launcher_core::WriteAll& write) {
  launcher_core::ConfigStore store(config_dir);
  // A start with a sound file writes nothing, so it takes no lock and creates nothing: it opens in
  // a read-only folder too.
  if (needs_writing(config_dir)) {
    if (auto created = base::create_dir_all(config_dir); !created)
      return std::unexpected(failure(io_error(config_dir, created.error())));
    // Released before the store moves: the lock holds the store's mutex.
    auto held = launcher_core::ConfigWriteLock::take(store);
    if (!held) return std::unexpected(failure(held.error()));
    if (auto settled = settle_file(*held, appdata, write); !settled) return settled;
  }
  state.manage(std::move(store));  // a store already held stays
  return {};
}

}  // namespace app
