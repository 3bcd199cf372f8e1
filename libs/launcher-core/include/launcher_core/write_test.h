#pragma once

#include <expected>
#include <filesystem>

#include "launcher_core/error.h"

namespace launcher_core {

// Whether new files can be created in `dir`: creates it with its missing parents (an empty path
// creates nothing and probes the working directory), creates or truncates ".vexmoor-write-test"
// there, closes and deletes it (a failed deletion is ignored). Failures are `LauncherError::Io`;
// created folders stay. Runs on the caller's thread.
[[nodiscard]] std::expected<void, LauncherError> write_test(const std::filesystem::path& dir);

}  // namespace launcher_core
