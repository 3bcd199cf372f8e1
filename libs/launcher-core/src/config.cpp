/*
 * Supplies the launcher's default flags, version text and configuration folder, loads
 * "config.json" from a given folder into a Config, and renders a Config back as pretty JSON.
 * Loading goes through three checks in order: reading the regular file, UTF-8 validity, then JSON
 * parsing. Only the first failure is reported, as ConfigError::Io for the first two and
 * ConfigError::Json for the third.
 */
#include "launcher_core/config.h"

#include "base/env.h"
#include "base/file.h"
#include "base/path_text.h"
#include "base/utf8.h"
#include "json/read.h"
#include "json/write.h"

namespace launcher_core {

std::vector<std::string> default_flags() { return {"-w", "-skiptobnet"}; }

std::string default_version() { return "ninguno"; }

// Uses the APPDATA environment variable when it is set, and otherwise a folder relative to the
// working directory.
std::filesystem::path config_dir() {
  if (auto appdata = base::env_var("APPDATA"))
    return base::path_from_text(*appdata) / "com.brightwell.vexmoorlauncher";
  return std::filesystem::path(".") / ".vexmoor-launcher";
}

std::expected<Config, ConfigError> load_config(const std::filesystem::path& dir) {
  auto path = dir / "config.json";
  auto bytes = base::read_regular_file(path, max_config_size);
  if (!bytes) return std::unexpected(ConfigError{ConfigError::Io{path, bytes.error()}});
  // Bytes that are not valid UTF-8 are reported as an Io error of kind InvalidData, so the JSON
  // reader only ever sees valid text.
  if (!base::is_valid_utf8(*bytes))
    return std::unexpected(ConfigError{ConfigError::Io{
        path, base::IoError::custom(base::ErrorKind::InvalidData, "stream did not contain valid UTF-8")}});
  auto config = json::read<Config>(*bytes);
  if (!config) return std::unexpected(ConfigError{ConfigError::Json{config.error()}});
  return *std::move(config);
}

std::string config_text(const Config& config) { return json::write(config, json::Style::Pretty); }

}  // namespace launcher_core
