#include "app/open_config_store.h"

#include <system_error>

#include "base/env.h"
#include "base/file.h"
#include "base/fs.h"
#include "base/path_text.h"
#include "base/temp_file.h"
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
// take-over that did not finish is tried again at the next start.
std::expected<void, base::IoError> copy_whole_file(const std::filesystem::path& from, const std::filesystem::path& to,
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

}  // namespace

std::expected<void, std::string> open_config_store(desktop::App& app) {
  return open_config_store(app.state(), launcher_core::config_dir(), base::env_var("APPDATA"));
}

std::expected<void, std::string> open_config_store(desktop::AppState& state, const std::filesystem::path& config_dir,
                                                   const std::optional<std::string>& appdata,
                                                   const launcher_core::WriteAll& write) {
  launcher_core::ConfigStore store(config_dir);
  const std::filesystem::path file = config_dir / "config.json";

  if (auto created = base::create_dir_all(config_dir); !created) return std::unexpected(failure(io_error(config_dir, created.error())));
  // What saves killed before their rename left ("config.json.{16 hex digits}.tmp"). This runs
  // before any command can save, and the single-instance guard keeps other starts away, so each
  // such file is a leftover; one that cannot be deleted waits for the next start.
  base::TempFile::remove_stale_beside(file);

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
      auto copied = copy_whole_file(*legacy, file, write);
      if (!copied && !too_large(copied.error())) return std::unexpected(failure(io_error(file, copied.error())));
    }
  }
  if (!path_exists(file)) {
    if (auto saved = launcher_core::save_config(store, {}); !saved) return std::unexpected(failure(saved.error()));
  }

  auto loaded = launcher_core::load_config(config_dir);
  const auto* unreadable = loaded ? nullptr : std::get_if<ConfigError::Io>(&loaded.error().value);
  const bool oversized = unreadable && too_large(unreadable->error);
  if (!loaded && (std::holds_alternative<ConfigError::Json>(loaded.error().value) || oversized)) {
    // Keep the player's damaged file aside before the defaults replace it; when that fails the
    // file stays as it is, since replacing it would lose it. A file too large to copy through
    // memory is moved aside instead, which keeps its bytes just the same.
    std::filesystem::path backup = config_dir / "config.json.corrupt";
    if (oversized ? base::replace_file(file, backup) : copy_whole_file(file, backup, write)) {
      if (auto saved = launcher_core::save_config(store, {}); !saved) return std::unexpected(failure(saved.error()));
    }
  }
  // A file that cannot be read is left alone: every command that loads it replies that error.

  state.manage(std::move(store));  // a store already held stays
  return {};
}

}  // namespace app
