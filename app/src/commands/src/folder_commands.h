#pragma once
// The install-folder commands. They run on the calling thread; paths come and go as texts.

#include <expected>
#include <string>

namespace app {

// The proposed install folder (see default_install_path in install_paths.h) as text.
[[nodiscard]] std::string default_install_path_text();

// Whether files can be created in `location` (created with its parents on the way); a failure is
// the player's three-paragraph message ending in "Detalle: {}" with the launcher error's text.
[[nodiscard]] std::expected<void, std::string> validate_install_location(const std::string& location);

// Creates `location` with its parents and shows it in the desktop's file manager. Failures: the
// bare I/O error's text for the folder, the platform error's text for the shell.
[[nodiscard]] std::expected<void, std::string> open_folder(const std::string& location);

}  // namespace app
