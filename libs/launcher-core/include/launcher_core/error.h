#pragma once
// The launcher core's errors. Their texts are what the page shows; they nest by concatenation.

#include <filesystem>
#include <string>
#include <variant>

#include "base/io_error.h"
#include "json/error.h"
#include "patcher/patch_error.h"
#include "platform_win/error.h"

namespace launcher_core {

// Reading or writing `config.json`.
struct ConfigError {
  struct Io {
    std::filesystem::path path;
    base::IoError error;
  };
  struct Json {
    json::Error error;
  };
  std::variant<Io, Json> value;
};

// "io error at {path}: {error}" or "config json error: {error}".
[[nodiscard]] std::string to_string(const ConfigError& error);

struct LauncherError {
  struct Config {
    ConfigError error;
  };
  struct Patch {
    patcher::PatchError error;
  };
  struct Platform {
    platform_win::PlatformError error;
  };
  struct GameNotFound {
    std::string id;
  };
  struct Launch {
    std::string message;
  };
  struct Io {
    base::IoError error;
  };
  // Another process holds the install folder's lock.
  struct FolderBusy {
    std::string folder;  // the install folder as the caller gave it
  };
  std::variant<Config, Patch, Platform, GameNotFound, Launch, Io, FolderBusy> value;
};

// "config store error: {}", "patch error: {}", "platform error: {}", "no game found with id {}",
// "launch error: {}", "io error: {}" or "another launcher is patching {folder}; try again later".
[[nodiscard]] std::string to_string(const LauncherError& error);

}  // namespace launcher_core
