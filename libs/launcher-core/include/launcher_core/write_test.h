#pragma once

#include <expected>
#include <filesystem>

#include "launcher_core/error.h"

namespace launcher_core {

// Whether new files can be created in `dir`: creates it with its missing parents (an empty path
// creates nothing and probes the working directory), deletes what is at ".vexmoor-write-test"
// there as a name, never following a link (a folder stays, and on Windows a link to one), creates
// that file anew (`base::OpenMode::CreateNew`), closes and deletes it (a failed deletion is
// ignored). Failures are `LauncherError::Io`; created folders stay. Runs on the caller's thread.
[[nodiscard]] std::expected<void, LauncherError> write_test(const std::filesystem::path& dir);

}  // namespace launcher_core
