#pragma once
// Putting a verified artefact in place: per platform (install_posix.cpp, install_win.cpp).
//
// Linux: the artefact is the launcher's executable; it replaces the running one in one rename
// (the old one stays when anything fails). Windows: the artefact is the installer; it is started
// with its quiet argument "/S", and the launcher must then end so that it can be replaced.

#include <expected>
#include <filesystem>
#include <string_view>

#include "updater/update_error.h"

namespace updater {

// "linux-x86_64" or "windows-x86_64": the key of this build's artefact in the metadata.
[[nodiscard]] std::string_view platform_key();

// The running program's executable.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> current_executable();

// Where the artefact for `target` (the executable) is downloaded: a file beside it.
[[nodiscard]] std::filesystem::path download_path(const std::filesystem::path& target);

struct Installed {
  bool end_launcher = false;  // the installer runs now and needs the launcher gone
};

// Installs the verified file `downloaded` for `target`. On Linux `downloaded` must lie beside
// `target` (same file system); it is consumed on success.
[[nodiscard]] std::expected<Installed, UpdateError> install_file(const std::filesystem::path& downloaded,
                                                                 const std::filesystem::path& target);

}  // namespace updater
