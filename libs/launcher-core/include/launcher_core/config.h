#pragma once
// The configuration folder and `config.json`: the records, their defaults, reading and the text
// the store writes. Reading takes no lock and changes nothing; every function may run on any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "json/record.h"
#include "launcher_core/error.h"

namespace launcher_core {

// "-w", "-skiptobnet": the flags of a new installation and of a game written without `flags`.
[[nodiscard]] std::vector<std::string> default_flags();
// "ninguno".
[[nodiscard]] std::string default_version();

// One configured installation. Ids are compared byte for byte and need not be unique.
struct Game {
  std::string id;
  std::string location;  // the installation folder, a Windows path text
  std::uint32_t instances = 1;
  bool override_bh_cfg = false;
  std::vector<std::string> flags = default_flags();
  std::string hd_version = default_version();
  std::string maphack_version = default_version();
  bool windowed = true;
  bool maphack = true;

  static constexpr auto json_record() {
    return json::record("Game", json::required("id", &Game::id), json::required("location", &Game::location),
                        json::field("instances", &Game::instances),
                        json::field("override_bh_cfg", &Game::override_bh_cfg),
                        json::field("flags", &Game::flags), json::field("hd_version", &Game::hd_version),
                        json::field("maphack_version", &Game::maphack_version),
                        json::field("windowed", &Game::windowed), json::field("maphack", &Game::maphack));
  }
  friend bool operator==(const Game&, const Game&) = default;
};

// The whole file. A default-constructed `Config` is the default configuration.
struct Config {
  std::vector<Game> games;
  std::uint64_t launch_delay = 1000;  // milliseconds between two starts of one launch
  bool auto_patch = false;

  static constexpr auto json_record() {
    return json::record("Config", json::field("games", &Config::games),
                        json::field("launch_delay", &Config::launch_delay),
                        json::field("auto_patch", &Config::auto_patch));
  }
  friend bool operator==(const Config&, const Config&) = default;
};

// `APPDATA` joined with "com.brightwell.vexmoorlauncher", or "./.vexmoor-launcher" when `APPDATA`
// is unset or not valid Unicode. Reads the environment at every call; creates nothing.
[[nodiscard]] std::filesystem::path config_dir();

// The largest `config.json` that is read; a bigger one is taken for a damaged file.
inline constexpr std::uint64_t max_config_size = 64 * 1024 * 1024;

// Reads `config.json` in `dir` whole (other processes may read, write and delete it meanwhile).
// `ConfigError::Io` when it cannot be read, is not a regular file, is larger than
// `max_config_size` (kind `FileTooLarge`) or is not UTF-8; `ConfigError::Json` when it does not
// parse as one `Config` in object or array form.
[[nodiscard]] std::expected<Config, ConfigError> load_config(const std::filesystem::path& dir);

// The file's one written form: two-space pretty JSON, every field in declared order, no final
// line feed.
[[nodiscard]] std::string config_text(const Config& config);

}  // namespace launcher_core
