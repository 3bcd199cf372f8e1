#pragma once
// The setup hook: make sure the configuration folder and a loadable `config.json` exist, then
// register the `ConfigStore` as application state.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/app_state.h"
#include "desktop/builder.h"
#include "launcher_core/atomic_write.h"

namespace app {

// Runs on the main thread before any command. The error is "failed to open config store: {}"
// around the store error's text; start-up ends with it.
[[nodiscard]] std::expected<void, std::string> open_config_store(desktop::App& app);

// The same steps for the folder `config_dir` with `appdata` as the value of `APPDATA` (absent
// when unset or not Unicode), registering the store in `state`. The copies of the take-over and
// of the backup write their bytes with `write` (see `launcher_core::write_atomically`). A start
// with something to write (no file yet, or a damaged one) runs its steps under the folder's
// `launcher_core::ConfigWriteLock`, so it waits, as saves do, while a launcher of another session
// writes there; a start with a sound file writes, creates and locks nothing.
[[nodiscard]] std::expected<void, std::string> open_config_store(desktop::AppState& state,
                                                                 const std::filesystem::path& config_dir,
                                                                 const std::optional<std::string>& appdata,
                                                                 const launcher_core::WriteAll& write = {});

}  // namespace app
