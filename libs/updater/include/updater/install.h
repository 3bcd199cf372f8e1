#pragma once
// Putting a verified artefact in place: per platform (install_posix.cpp, install_win.cpp).
//
// Linux: the artefact is the launcher's executable; it replaces the running one in one rename
// (the old one stays when anything fails). Windows: the artefact is the installer; it is started
// with its quiet argument "/S", and the launcher must then end so that it can be replaced.

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/file.h"
#include "base/temp_file.h"
#include "updater/update_error.h"

namespace updater {

// "linux-x86_64" or "windows-x86_64": the key of this build's artefact in the metadata.
[[nodiscard]] std::string_view platform_key();

// The running program's executable.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> current_executable();

// The artefact for `target` (the executable) is downloaded beside it into a file of its own:
// `download_prefix`, 16 random hex digits, `download_suffix`. Linux:
// ".vexmoor-launcher.update.{digits}"; Windows: "vexmoor-launcher-update-{digits}.exe", a name the
// installer knows.
[[nodiscard]] std::filesystem::path download_prefix(const std::filesystem::path& target);
[[nodiscard]] std::string_view download_suffix();

// The lock file beside `target` that a launcher holds while it has an update for it on disk
// (downloading, downloaded or installing).
[[nodiscard]] std::filesystem::path install_lock_path(const std::filesystem::path& target);

struct Installed {
  bool end_launcher = false;  // the installer runs now and needs the launcher gone
};

// Checks a file through the given handle, from its start.
using Verify = std::function<std::expected<void, UpdateError>(base::File& file, const std::filesystem::path& path)>;

// Installs `downloaded` for `target` once `verify` holds over the very file that is installed: no
// one can change it between the check and its use (Linux: the check reads through our own handle
// of our own file, then that file is renamed; Windows: the file is held open so that no one may
// write, rename or delete it while it is checked and started). Linux: `downloaded` lies beside
// `target` and replaces it, with its permissions set on the descriptor. Windows: the installer
// starts and its file stays.
[[nodiscard]] std::expected<Installed, UpdateError> install_file(base::TempFile& downloaded,
                                                                 const std::filesystem::path& target,
                                                                 const Verify& verify);

}  // namespace updater
